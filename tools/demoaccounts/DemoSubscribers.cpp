#include "tools/demoaccounts/DemoSubscribers.h"

#include "platform/database/DbConnection.h"
#include "servercomponents/serverdbaccess/ServerDatabaseAccess.h"

namespace mvx::demo {

namespace {

QString textOf(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

} // namespace

SubscriberTable::SubscriberTable() : connection_(std::make_unique<platform::DbConnection>()) {}

SubscriberTable::~SubscriberTable() = default;

platform::DbConnection& SubscriberTable::connection()
{
    openServerDatabase(*connection_);
    return *connection_;
}

QList<DemoSubscriber> SubscriberTable::rows()
{
    platform::Recordset rs = connection().query(
        QStringLiteral("SELECT SubscriberObjectID, DirectoryID, Alias, FirstName, LastName, DisplayName, "
                       "SubscriberType, IsSubscriber FROM Subscriber ORDER BY SubscriberObjectID"));
    QList<DemoSubscriber> out;
    for (const QVariantList& row : rs.rows()) {
        DemoSubscriber s;
        s.objectId = textOf(row.value(0));
        s.directoryId = textOf(row.value(1));
        s.alias = textOf(row.value(2));
        s.firstName = textOf(row.value(3));
        s.lastName = textOf(row.value(4));
        s.displayName = textOf(row.value(5));
        s.type = row.value(6).toInt();
        s.isSubscriber = row.value(7).toInt() == 1;
        out << s;
    }
    return out;
}

void SubscriberTable::rebind(const QString& objectId, const QString& directoryId)
{
    // The server's trigger carries the new id into the global subscriber list.
    connection().updateRows(QStringLiteral("Subscriber"), {QStringLiteral("DirectoryID")}, {directoryId},
                            QStringLiteral("SubscriberObjectID"), objectId);
}

} // namespace mvx::demo
