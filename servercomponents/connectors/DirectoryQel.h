#pragma once
// Stand-ins for the server's two directory connectors, working on the LDAP directory and the server
// database: the mail users (persons with a mail nickname and a home mailbox store) whose GUID text no
// Subscriber.DirectoryID holds; the Exchange 5.5 one yields only those whose home server is ServerName.
#include "servercomponents/connectors/Qel.h"

#include "platform/com/ComponentRegistry.h"

#include <QSet>
#include <QString>
#include <functional>

namespace platform {
class Directory;
}

namespace mvx {

class DirectoryQel : public IQel {
public:
    enum class Kind { ActiveDirectory, Exchange55 };
    // The directory ids of the subscribers, upper-case. Raises ComError when they cannot be read.
    using SubscriberIds = std::function<QSet<QString>()>;

    // directory: nullptr reads the directory in force (platform::directory()) at each call.
    // ids: empty reads the server database (serverDatabaseSubscriberIds).
    explicit DirectoryQel(Kind kind, platform::Directory* directory = nullptr, SubscriberIds ids = {});

    std::shared_ptr<IQelUsers> GetNonImportedUsers() override;
    QString ServerName() const override;
    void setServerName(const QString& name) override;
    QString DomainName() const override;
    void setDomainName(const QString& name) override;
    platform::ComValue EnumerateExistingServers() override;

    Kind kind() const;

private:
    struct State;
    class Users;
    // Shared with the user lists handed out, which may outlive the connector.
    std::shared_ptr<State> state_;
};

// The server name at the end of an msExchHomeServerName value ("/o=Org/.../cn=MAILSRV1" -> "MAILSRV1").
QString homeServerOf(const QString& homeServerName);

// Reads Subscriber.DirectoryID over a connection of its own to the server database "OndrelDb" of the
// data source named by "ServerDataSource" under the components' settings, else the local computer name.
DirectoryQel::SubscriberIds serverDatabaseSubscriberIds();

// Registers both connectors under their ProgIDs.
void registerDirectoryConnectors(platform::ComponentRegistry& registry = platform::componentRegistry());

} // namespace mvx
