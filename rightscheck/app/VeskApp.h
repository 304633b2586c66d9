#pragma once
// Vesk's application object. The whole run happens in InitInstance: read the command line, open
// the run log, check or grant the rights of every line of the input list, and end without a window.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace vesk {

// The directory the program was started from, taken from the start of its command line (argv[0]):
// everything before the program's file name "vesk", so a program started by bare name gives "".
// False only when the process has no command line; `directory` is then left as it was.
bool GetProgramDirectory(QString& directory);
// The same over a given first command-line word; no value stands for a missing command line.
bool ProgramDirectoryOf(const std::optional<QString>& program, QString& directory);

// Opens "VESKLOG.TXT" in the program's directory; the result is CRunLog::Open's.
std::int32_t OpenRunLog();

class CVeskApp {
public:
    // Always false, so the program ends at once. Arguments are those after the program name.
    bool InitInstance(const QStringList& arguments);
    bool InitInstance();
};

} // namespace vesk
