#pragma once
// The tool's four options: loaded once by the start-up into the variables of server/state/ServerState.h.
namespace mvx {

// Reads the four options. Called by the start-up after the database is open and before the main
// window is shown.
void loadSettings();

} // namespace mvx
