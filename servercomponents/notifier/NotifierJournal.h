#pragma once
// Stand-in for the server's notifier: it keeps no watch on mailboxes, it writes each call into a
// journal file, one line per call, so a run can be checked afterwards.
//
// The journal is the file named by the environment variable MOVAREX_NOTIFIER_JOURNAL, else by the
// REG_SZ "NotifierJournal" under "SOFTWARE\Movarex Platform\Components", else "NOTIFIER.JOURNAL" in
// the program folder. A line is "<local time, ISO 8601 with milliseconds> TAB <remove|resync> TAB
// <subscriber object id>", UTF-8; '%', TAB, CR and LF in the id are written as %25, %09, %0D, %0A.
#include "servercomponents/notifier/Notifier.h"

#include "platform/com/ComponentRegistry.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace mvx {

inline constexpr char kNotifierJournalVariable[] = "MOVAREX_NOTIFIER_JOURNAL";
inline constexpr char kNotifierJournalSetting[] = "NotifierJournal";
inline constexpr char kNotifierJournalFileName[] = "NOTIFIER.JOURNAL";

struct NotifierJournalEntry {
    QDateTime time;
    QString operation;  // "remove" or "resync"
    QString subscriberObjectId;
};

// The journal file in force now.
QString notifierJournalPath();

// The entries of a journal in the order they were written; a missing file has none. A line that
// cannot be read is left out.
QList<NotifierJournalEntry> readNotifierJournal(const QString& path = notifierJournalPath());

// The notifier: each call appends its line to the journal named at the call. Raises ComError when
// the line cannot be written.
class JournalNotifier : public INotifier {
public:
    void ResyncSubscriber(const QString& subscriberObjectId) override;
    void RemoveSubscriber(const QString& subscriberObjectId) override;
};

// The server component: its one service is "Notifier" (any case).
class JournalNotifierServer : public INotifierServer {
public:
    platform::ComObjectPtr GetService(const QString& name) override;
};

// Registers the server component under notifierServerClassId().
void registerNotifier(platform::ComponentRegistry& registry = platform::componentRegistry());

} // namespace mvx
