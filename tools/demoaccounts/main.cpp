// mvx-demoaccounts --unit <OU DN> --store <mailbox store DN> --server <mail server DN>
// Binds every subscriber of the server database to a directory object that exists, as on an
// installed server, before mvx-dbsync writes their values: a subscriber whose directory id names no
// object (a made-up id, or an object of an earlier run that a domain started afresh lost) is bound to
// the one free recipient of its kind that carries its alias, else to one made for it in the unit.
// Then every subscriber takes its mail server, mailbox name and store from its object, the stores
// the database lists being the directory's own; a store row that names no object and no subscriber
// uses is dropped. Database and directory come from the platform settings (MOVAREX_REGISTRY).
#include "platform/com/ComError.h"
#include "platform/database/DbError.h"
#include "tools/demoaccounts/DemoAccounts.h"
#include "tools/demoaccounts/DemoMailboxes.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QTextStream>

#include <algorithm>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QHash<QString, QString> options;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i + 1 < args.size(); i += 2)
        options.insert(args.at(i), args.at(i + 1));
    const QStringList wanted{QStringLiteral("--unit"), QStringLiteral("--store"), QStringLiteral("--server")};
    if (args.size() != 2 * wanted.size() || QStringList(options.keys()).size() != wanted.size() ||
        !std::all_of(wanted.begin(), wanted.end(), [&](const QString& w) { return !options.value(w).isEmpty(); })) {
        err << "usage: mvx-demoaccounts --unit <OU DN> --store <mailbox store DN> --server <mail server DN>"
               "   (settings from MOVAREX_REGISTRY)\n";
        return 2;
    }

    try {
        mvx::demo::DemoAccounts accounts(platform::directory(), options.value(wanted[0]), options.value(wanted[1]),
                                         options.value(wanted[2]));
        mvx::demo::SubscriberTable table;
        const QList<mvx::demo::DemoSubscriber> subscribers = table.rows();
        const auto idKey = [](const QString& directoryId) { return directoryId.trimmed().toUpper(); };
        QSet<QString> held;
        for (const mvx::demo::DemoSubscriber& s : subscribers)
            held.insert(idKey(s.directoryId));
        // The ids that name an object, each looked up once.
        QSet<QString> present;
        int bound = 0;
        int rebound = 0;
        for (const mvx::demo::DemoSubscriber& s : subscribers) {
            if (accounts.exists(s.directoryId))
                present.insert(idKey(s.directoryId));
            if (!s.isSubscriber)
                continue;
            ++bound;
            if (present.contains(idKey(s.directoryId)))
                continue;
            const QString id = accounts.objectFor(s, held);
            // Written at once, so a run that stops half-way leaves no object made twice.
            table.rebind(s.objectId, id);
            held.insert(id);
            present.insert(idKey(id));
            ++rebound;
        }
        mvx::demo::DemoMailboxes mailboxes(platform::directory());
        for (const mvx::demo::DemoSubscriber& s : table.rows()) {
            const bool exchange = s.type == 1;
            mvx::demo::AccountMailbox mailbox = present.contains(idKey(s.directoryId))
                                                    ? mailboxes.mailboxOf(s.directoryId)
                                                    : mailboxes.mailboxAt(accounts.place(), s.alias);
            if (!exchange) {
                // Kept on the demo's server like every subscriber of this system, without a store.
                mailbox.homeServer = mailboxes.mailboxAt(accounts.place(), s.alias).homeServer;
                mailbox.store.reset();
            }
            table.setMailbox(s.objectId, mailbox);
        }
        for (const mvx::demo::DirectoryStore& store : table.unusedStores())
            if (!accounts.exists(store.directoryId))
                table.dropStore(store.directoryId);
        out << bound << " subscribers are bound to directory objects; " << rebound
            << " of them were bound anew.\n";
    } catch (const platform::ComError& e) {
        err << "mvx-demoaccounts: " << e.description() << "\n";
        return 1;
    } catch (const platform::DbError& e) {
        err << "mvx-demoaccounts: " << e.description() << "\n";
        return 1;
    }
    return 0;
}
