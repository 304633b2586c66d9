#pragma once
#include <QString>
#include <memory>

namespace platform {
class DocumentLauncher;
class SingleInstanceGuard;
} // namespace platform

namespace mvx {

// --- single instance ---

// The program's guard, keyed by the program's file name; claimed at the first call. The main window
// connects to its activationRequested signal to come to the front when a later instance hands over.
platform::SingleInstanceGuard& instanceGuard();
// True when another instance of the program holds the guard. When the guard cannot be set up the
// program runs as if alone (a warning goes to the log).
bool isAnotherInstanceRunning();
// Asks the running instance to come to the front and ends this process at once, without clean-up and
// without a log line, whether or not the other instance answered. Returns only when no other instance
// holds the guard.
void ActivateRunningInstance();

// --- documents ---

// Opens the file in the program associated with its type and returns at once.
void LaunchApplication(const QString& strPath);
// Test hook: the launcher LaunchApplication uses; nullptr puts the system one back.
void setApplicationLauncher(std::shared_ptr<platform::DocumentLauncher> launcher);

// --- names and quoting ---

// cn=<mailbox>,cn=<container>,ou=<site>,o=<org> -> /o=<org>/ou=<site>/cn=<container>/cn=<mailbox>,
// without double quotes. Names compare case-insensitively. A name shorter than 4 characters, or one
// lacking a part of that form (logged as an error), gives the empty text.
QString FormatMailboxDNString(const QString& vDN);
QString QuoteString(const QString& s);
QString RemoveQuotes(const QString& s);
// The server name after the last "/cn=" of a msExchHomeServerName value; a value without "/cn=" is
// returned unchanged.
QString parseHomeServer(const QString& strHomeServerName);

} // namespace mvx
