#pragma once
#include <QString>

namespace platform {

// The full path of the program that a start by name runs, or empty when none is found.
// A bare name is looked for in the program folder (exact name, then the same name in another letter case,
// as the Windows programs expect), then in each absolute folder of PATH. The current folder is never
// searched: an empty or relative PATH entry is skipped. A name containing '/' is taken as it stands and
// must name an executable file.
QString findProgram(const QString& program);

} // namespace platform
