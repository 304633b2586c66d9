#pragma once
// The voice-mail server's directory connectors as the program calls them: a connector that yields
// the mail users which are not yet subscribers, walked with First/Next, each read by property tag.
#include "platform/com/ComValue.h"

#include <QString>
#include <QtGlobal>
#include <memory>

namespace mvx {

// The connector for Active Directory (Exchange 2000/2003) and the one for Exchange 5.5.
inline constexpr char kQelADProgId[] = "TlDSGlobalCatalog.TlQelAD.1";
inline constexpr char kQelEx55ProgId[] = "TlDSEx55.TlQelEx55.1";

// Property tags a user answers to (text properties).
namespace qeltag {
constexpr qint32 Alias = 0x3A000008;
constexpr qint32 DisplayName = 0x30010008;
constexpr qint32 GivenName = 0x3A060008;
constexpr qint32 Surname = 0x3A110008;
constexpr qint32 Telephone = 0x3A080008;
constexpr qint32 DirectoryId = 0x61030008;
constexpr qint32 MailboxDN = 0x618E0008;
} // namespace qeltag

class IQelUser : public virtual platform::ComObject {
public:
    // The property's text, or Empty when the user has none. An unknown tag raises ComError.
    virtual platform::ComValue Get(qint32 tag) = 0;
};

class IQelUsers : public virtual platform::ComObject {
public:
    // The first user, or nullptr when there is none. Raises ComError when the directory cannot be
    // read; a listing that cannot be read completely yields no users at all.
    virtual std::shared_ptr<IQelUser> First() = 0;
    // The following user, or nullptr after the last.
    virtual std::shared_ptr<IQelUser> Next() = 0;
};

class IQel : public virtual platform::ComObject {
public:
    // The mail users that are not yet subscribers. The list is read at its First, so a ServerName
    // written after this call still applies.
    virtual std::shared_ptr<IQelUsers> GetNonImportedUsers() = 0;

    // The Exchange 5.5 server whose users the list yields.
    virtual QString ServerName() const = 0;
    virtual void setServerName(const QString& name) = 0;
    // The DNS name of the domain to read ("corp.example"); empty: the directory's own domain.
    virtual QString DomainName() const = 0;
    virtual void setDomainName(const QString& name) = 0;
    // The mail servers that hold mailboxes, as an array of texts.
    virtual platform::ComValue EnumerateExistingServers() = 0;
};

} // namespace mvx
