#include "rightscheck/adsi/Adsi.h"
#include "rightscheck/adsi/DirectoryBackend.h"
#include "rightscheck/adsi/RunCachedBackend.h"

#include "platform/directory/AdsPath.h"
#include "platform/directory/Directory.h"
#include "platform/directory/DirectoryObject.h"
#include "platform/security/Sid.h"

#include <QSet>

namespace vesk {

namespace {

class LdapEntry final : public BoundEntry {
public:
    explicit LdapEntry(platform::DirectoryObject object) : m_object(std::move(object)) {}

    QString DistinguishedName() const override { return m_object.distinguishedName(); }
    QString Path() const override { return m_object.adsPath(); }

    HRESULT Get(const QString& attribute, QList<QByteArray>& values) override
    {
        platform::DirectoryResult<QList<QByteArray>> read = m_object.get(attribute);
        if (!read)
            return read.code();
        values = read.value;
        return S_OK;
    }

    void Put(const QString& attribute, const QList<QByteArray>& values) override { m_object.put(attribute, values); }

    HRESULT SetInfo() override { return m_object.setInfo().code; }

    std::unique_ptr<BoundEntry> Clone() const override { return std::make_unique<LdapEntry>(m_object); }

private:
    platform::DirectoryObject m_object;
};

// The server's root entry as the directory read it at its first use (its naming contexts do not
// change while the program runs), so binding it again costs no round trip. An attribute that read
// did not give is asked of the server once.
class RootDseEntry final : public BoundEntry {
public:
    RootDseEntry(QString path, platform::DirectoryEntry entry) : m_path(std::move(path)), m_entry(std::move(entry)) {}

    QString DistinguishedName() const override { return QString(); }
    QString Path() const override { return m_path; }

    HRESULT Get(const QString& attribute, QList<QByteArray>& values) override
    {
        if (!m_entry.has(attribute) && !m_asked.contains(attribute.toLower())) {
            m_asked.insert(attribute.toLower());
            platform::DirectoryResult<platform::DirectoryEntry> read = platform::directory().readObject(m_path, {attribute});
            if (!read)
                return read.code();
            if (read.value.has(attribute))
                m_entry.setValues(attribute, read.value.values(attribute));
        }
        if (!m_entry.has(attribute))
            return platform::dircode::PropertyNotFound;
        values = m_entry.values(attribute);
        return S_OK;
    }

    void Put(const QString& attribute, const QList<QByteArray>& values) override { m_staged = true; }

    // The root entry cannot be changed.
    HRESULT SetInfo() override { return m_staged ? platform::dircode::NotSupported : S_OK; }

    std::unique_ptr<BoundEntry> Clone() const override { return std::make_unique<RootDseEntry>(*this); }

private:
    QString m_path;
    platform::DirectoryEntry m_entry;
    QSet<QString> m_asked;
    bool m_staged = false;
};

class LdapBackend final : public DirectoryBackend {
public:
    HRESULT Bind(const QString& path, std::unique_ptr<BoundEntry>& entry) override
    {
        const std::optional<platform::AdsPath> parsed = platform::AdsPath::parse(path);
        if (parsed && parsed->isRootDse() && !parsed->isGlobalCatalog()) {
            platform::DirectoryResult<platform::RootDse> root = platform::directory().rootDse(parsed->host(), parsed->port());
            if (!root)
                return root.code();
            entry = std::make_unique<RootDseEntry>(path, root.value.entry);
            return S_OK;
        }
        platform::DirectoryResult<platform::DirectoryObject> bound =
            platform::DirectoryObject::bind(platform::directory(), path);
        if (!bound)
            return bound.code();
        entry = std::make_unique<LdapEntry>(std::move(bound.value));
        return S_OK;
    }

    HRESULT Search(const QString& basePath, const QString& filter, const QStringList& attributes,
                   QList<platform::DirectoryEntry>& rows) override
    {
        platform::DirectorySearch request;
        request.basePath = basePath;
        request.filter = filter;
        request.attributes = attributes;
        platform::DirectoryResult<QList<platform::DirectoryEntry>> found = platform::directory().search(request);
        if (!found)
            return found.code();
        rows = found.value;
        return S_OK;
    }

    HRESULT ReadSecurityDescriptor(const QString& dn, QByteArray& descriptor) override
    {
        platform::DirectoryResult<QByteArray> read =
            platform::directory().readSecurityDescriptor(platform::AdsPath::ldap(dn).toString());
        if (!read)
            return read.code();
        descriptor = read.value;
        return S_OK;
    }

    HRESULT CallerIdentity(QByteArray& userSid, QList<QByteArray>& groupSids) override
    {
        platform::DirectoryResult<platform::BoundToken> token = platform::directory().boundToken();
        if (!token)
            return token.code();
        userSid = token.value.identity.sid;
        groupSids = token.value.groupSids;
        return S_OK;
    }

    HRESULT DomainControllerName(QString& name) override
    {
        name = platform::directory().settings().server;
        // No server in the settings: no domain controller can be found.
        return name.trimmed().isEmpty() ? hresult(0x8007054Bu) : S_OK;
    }

    HRESULT ReachDomainController(const QString& name) override
    {
        return platform::directory().rootDse(name).code();
    }

    HRESULT AccountName(const QByteArray& sid, QString& name) override
    {
        platform::DirectoryResult<QString> found = platform::directory().nt4AccountName(sid);
        if (!found)
            return found.code();
        name = found.value;
        return S_OK;
    }
};

DirectoryBackend* g_backend = nullptr;

} // namespace

DirectoryBackend& directoryBackend()
{
    static LdapBackend ldap;
    static RunCachedBackend cached(ldap, [] { return platform::directory().session(); });
    return g_backend ? *g_backend : cached;
}

void setDirectoryBackend(DirectoryBackend* backend)
{
    g_backend = backend;
}

} // namespace vesk
