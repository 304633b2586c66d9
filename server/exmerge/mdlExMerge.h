#pragma once
// Inbox merge through ExMerge: installs the program into the Exchange program folder, writes its
// settings file and mailbox list, runs it, judges its log and asks the user what to do on errors.
#include <QString>

namespace mvx {

// The paths the steps share: the Exchange folder and the program are set by installExMerge, the
// files and the data folder by createEXMergeINIFile.
struct ExMergePaths {
    QString strExchangeBinDir;
    QString strExMergeExe;
    QString strExMergeIniFile;
    QString strMailboxesFile;
    QString strExMergeLogFile;
    QString strExMergeDataDir;
};

const ExMergePaths& exMergePaths();
// Forgets every path (tests).
void resetExMergePaths();

// False when the registry names no Exchange folder; a copy that fails is logged and still True.
bool installExMerge();

// "EXMERGE.INI" in the Exchange folder, written anew. False when ExMerge is not installed, when a
// value holds a line break, a tab or a double quote (nothing is then written), or when the file
// cannot be written.
bool createEXMergeINIFile(const QString& strSourceServer, const QString& strDestServer);

// "MAILBOXES.TXT" in the program folder: one line, the old mailbox, a tab and the new one. False
// for a name that holds a line break, a tab or a double quote (nothing is then written) or when
// the file cannot be written.
bool createMailBoxesFile(const QString& strSource, const QString& strDest);

// Runs ExMerge on the files written before and waits for it. When its log reports errors the user
// may view the log and decides whether to go on. False: do not go on.
bool executeEXMerge();

// True when the ExMerge log's last summary line reports one or more errors.
bool parseExMergeLog();

} // namespace mvx
