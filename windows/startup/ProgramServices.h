#pragma once
// What the windowed program puts in place before Main: its message boxes, the server components it
// creates by name, and the ties between its windows (the CSV window's batch and the main window).
namespace mvx {

void installProgramServices();

} // namespace mvx
