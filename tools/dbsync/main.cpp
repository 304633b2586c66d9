// mvx-dbsync
// Writes every subscriber of the server database onto its directory object, through the server's
// synchronisation component, as a server does when it is installed: the accounts its subscribers
// hold then carry their subscriber attributes. Database and directory come from the platform
// settings (MOVAREX_REGISTRY). A subscriber whose directory id names no object of this directory
// (a sample with a made-up id) is left alone and counted; any other failure ends the run with 1.
#include "platform/directory/Directory.h"
#include "servercomponents/dbsync/DirectoryDbSync.h"
#include "servercomponents/subscriberdirectory/SubscriberDirectory.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

// The subscribers whose directory object is there; throws ComError when the directory cannot tell.
QList<mvx::SyncSubscriber> withDirectoryObject(const QList<mvx::SyncSubscriber>& all, int& absent)
{
    QList<mvx::SyncSubscriber> kept;
    for (const mvx::SyncSubscriber& s : all) {
        const auto found = mvx::directoryObjectExists(platform::directory(), s.directoryId);
        if (!found)
            throw platform::ComError(found.status.code, found.status.message());
        if (found.value)
            kept << s;
        else
            ++absent;
    }
    return kept;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (app.arguments().size() != 1) {
        err << "usage: mvx-dbsync   (settings from MOVAREX_REGISTRY)\n";
        return 2;
    }
    try {
        int absent = 0;
        const QList<mvx::SyncSubscriber> present =
            withDirectoryObject(mvx::serverDatabaseSyncSubscribers()(std::nullopt), absent);
        mvx::DirectoryDbSync sync(nullptr, [present](const std::optional<QString>&) { return present; });
        platform::ComValue none;
        platform::ComValue iterator(qint16(0));
        sync.Commit(none, none, mvx::syncitems::All, iterator, 0);
        out << "Synchronised " << present.size() << " subscribers onto the directory; ";
        if (absent == 0)
            out << "none was left alone.\n";
        else
            out << absent << " have no object there and were left alone.\n";
    } catch (const platform::ComError& e) {
        err << "mvx-dbsync: " << e.description() << "\n";
        return 1;
    }
    return 0;
}
