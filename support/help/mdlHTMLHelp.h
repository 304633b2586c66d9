#pragma once
// Movarex's compiled HTML help: the file chosen by the user's own language, shown in a viewer
// program that this module starts, tracks and closes when the program ends.
#include <QString>

class QWidget;

namespace mvx {

// Full path of the help file in the program folder: "Movarex_<user language>.chm", else
// "Movarex_ENU.chm", else "Movarex.chm" whether that one exists or not. Names match in any letter case.
QString getHelpFileName();

// Opens the help file at its default topic. The viewer is the program named by the platform setting
// "Help\Viewer" (xchm when unset), searched in the program folder, then on PATH. A viewer still open
// from an earlier call is closed first, so there is one help window. The viewer is a program of its own,
// so the owner window only marks the call site.
void showCHMHelp(const QString& strHelpFile, QWidget* owner = nullptr);

// Closes the viewer if it is still running, then waits half a second so that it is gone before the
// program ends. Writes no log lines.
void closeCHMHelp();

// The process id of the viewer that the last showCHMHelp started, 0 when it started none.
qint64 hwndHelp();

} // namespace mvx
