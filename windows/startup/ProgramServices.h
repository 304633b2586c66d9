#pragma once
// What the windowed program puts in place before Main: its message boxes and the server components
// it creates by name.
namespace mvx {

void installProgramServices();

} // namespace mvx
