#pragma once
// The mailstore rights check: lists the mailbox stores that subscribers use, runs the rights
// checker Vesk on them and decides whether Inbox merging may stay on, asking the user where a
// failed check may be overridden.
#include <QString>

namespace platform {
class DbConnection;
}

namespace mvx {

// The files Movarex and Vesk share, in the current folder.
inline constexpr char kVeskInputFile[] = "VESKINPUT.TXT";
inline constexpr char kVeskOutputFile[] = "VESKOUTPUT.TXT";
// Vesk's program, found in the program folder first.
inline constexpr char kVeskProgram[] = "vesk";

// True when merging may be on. On a failed check it sets fMergeMessages to False itself; the callers
// then set the option and its menu check from the result. Only Exchange 2000/2003 stores are checked.
bool checkVesk(platform::DbConnection& cn);

} // namespace mvx
