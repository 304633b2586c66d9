#pragma once
// Where the running program lives and what it is called: the Linux form of GetModuleFileName.
#include <QString>
#include <QStringList>

namespace platform {

struct ProgramVersion {
    int major = 0;
    int minor = 0;
    int revision = 0;
};

class ProgramInfo {
public:
    // Folder of the executable (no trailing '/'), or the override set by a test or the demo.
    static QString programFolder();
    // File name of the executable without folder and extension, e.g. "movarex".
    static QString programBaseName();
    static ProgramVersion version();
    // Arguments after the program name.
    static QStringList arguments();

    // Tests run the program's logic from a test binary; these make it look like the real program.
    static void overrideProgramFolder(const QString& folder);
    static void overrideProgramBaseName(const QString& name);
    static void overrideArguments(const QStringList& arguments);
    static void clearOverrides();
};

} // namespace platform
