/*
 * Answers directory reads, searches and writes through the platform's directory layer, giving its
 * results as HRESULTs. Bind gives an entry over a directory object or, for the server's root, over
 * the root entry the directory holds; callers then read through Get, stage with Put and write with
 * SetInfo. Failed directory calls of the backend itself go through Failed, which keeps the reason
 * for FailureReason and, after a time-out, makes later calls return at once until
 * ReachDomainController lifts that state. directoryBackend puts a run cache in front, unless
 * setDirectoryBackend named another backend.
 */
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

    // The caller's list is written only after a successful read; a failed Get leaves it as it was.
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
        // The name is noted in lower case and before the read, so it is asked for once whatever
        // its case and the outcome: if the read fails, this call returns its code and a later one
        // PropertyNotFound.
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

    // The values are not kept: SetInfo only needs to know that a change was staged in order to
    // refuse it.
    void Put(const QString& attribute, const QList<QByteArray>& values) override { m_staged = true; }

    // The root entry cannot be changed.
    HRESULT SetInfo() override { return m_staged ? platform::dircode::NotSupported : S_OK; }

    // The copy takes along the names already asked for, but from then on each copy keeps its own
    // record, so "once" holds per copy.
    std::unique_ptr<BoundEntry> Clone() const override { return std::make_unique<RootDseEntry>(*this); }

private:
    QString m_path;
    platform::DirectoryEntry m_entry;
    QSet<QString> m_asked;
    bool m_staged = false;
};

// Every failure leaves its reason in words. A server that did not answer within the time-out is not
// asked again until the next line binds the domain controller (ReachDomainController): each call of
// the line would wait the whole time-out again for the same answer.
class LdapBackend final : public DirectoryBackend {
public:
    HRESULT Bind(const QString& path, std::unique_ptr<BoundEntry>& entry) override
    {
        if (m_unanswered)
            return Unanswered();
        const std::optional<platform::AdsPath> parsed = platform::AdsPath::parse(path);
        // A global catalog's root takes the general bind below. So does a path that does not
        // parse, which leaves the choice of its error code to DirectoryObject::bind.
        if (parsed && parsed->isRootDse() && !parsed->isGlobalCatalog()) {
            platform::DirectoryResult<platform::RootDse> root = platform::directory().rootDse(parsed->host(), parsed->port());
            if (!root)
                return Failed(root.status);
            entry = std::make_unique<RootDseEntry>(path, root.value.entry);
            return S_OK;
        }
        platform::DirectoryResult<platform::DirectoryObject> bound =
            platform::DirectoryObject::bind(platform::directory(), path);
        if (!bound)
            return Failed(bound.status);
        entry = std::make_unique<LdapEntry>(std::move(bound.value));
        return S_OK;
    }

    HRESULT Search(const QString& basePath, const QString& filter, const QStringList& attributes,
                   QList<platform::DirectoryEntry>& rows) override
    {
        if (m_unanswered)
            return Unanswered();
        platform::DirectorySearch request;
        request.basePath = basePath;
        request.filter = filter;
        request.attributes = attributes;
        platform::DirectoryResult<QList<platform::DirectoryEntry>> found = platform::directory().search(request);
        if (!found)
            return Failed(found.status);
        rows = found.value;
        return S_OK;
    }

    HRESULT ReadSecurityDescriptor(const QString& dn, QByteArray& descriptor) override
    {
        if (m_unanswered)
            return Unanswered();
        platform::DirectoryResult<QByteArray> read =
            platform::directory().readSecurityDescriptor(platform::AdsPath::ldap(dn).toString());
        if (!read)
            return Failed(read.status);
        descriptor = read.value;
        return S_OK;
    }

    HRESULT CallerIdentity(QByteArray& userSid, QList<QByteArray>& groupSids) override
    {
        if (m_unanswered)
            return Unanswered();
        platform::DirectoryResult<platform::BoundToken> token = platform::directory().boundToken();
        if (!token)
            return Failed(token.status);
        userSid = token.value.identity.sid;
        groupSids = token.value.groupSids;
        return S_OK;
    }

    // Reads the settings alone, so it also answers while the server counts as unanswered. On
    // failure the name is still set, to the blank text found there.
    HRESULT DomainControllerName(QString& name) override
    {
        const platform::DirectorySettings& settings = platform::directory().settings();
        name = settings.server;
        // No server in the settings: no domain controller can be found.
        if (name.trimmed().isEmpty()) {
            m_reason = settings.explain(settings.validate());
            // The low 16 bits, 0x054B, are 1355, which is ERROR_NO_SUCH_DOMAIN; 0x8007 marks a
            // failure of the Win32 facility.
            return hresult(0x8007054Bu);
        }
        return S_OK;
    }

    HRESULT ReachDomainController(const QString& name) override
    {
        // A new line: the server is asked again, even when it did not answer the last one.
        m_unanswered = false;
        // The flag has to be cleared before this contact, because Failed sets it again when the
        // contact itself times out.
        if (const platform::DirectoryResult<platform::RootDse> root = platform::directory().rootDse(name); !root)
            return Failed(root.status);
        return S_OK;
    }

    HRESULT AccountName(const QByteArray& sid, QString& name) override
    {
        if (m_unanswered)
            return Unanswered();
        platform::DirectoryResult<QString> found = platform::directory().nt4AccountName(sid);
        if (!found)
            return Failed(found.status);
        name = found.value;
        return S_OK;
    }

    QString FailureReason() const override { return m_reason; }

private:
    HRESULT Failed(const platform::DirectoryStatus& status)
    {
        m_reason = platform::directory().settings().explain(status);
        if (status.code == platform::dircode::Timeout) {
            m_unanswered = true;
            // Kept apart from m_reason, which DomainControllerName can overwrite while the server
            // is still unanswered; Unanswered then puts the words of the time-out back.
            m_unansweredReason = m_reason;
        }
        return status.code;
    }

    HRESULT Unanswered()
    {
        m_reason = m_unansweredReason;
        return platform::dircode::Timeout;
    }

    QString m_reason;
    bool m_unanswered = false;
    QString m_unansweredReason;
};

DirectoryBackend* g_backend = nullptr;

} // namespace

DirectoryBackend& directoryBackend()
{
    // The cache refers to this object, so it is made first: statics are destroyed in reverse
    // order, and the cache goes before what it refers to.
    static LdapBackend ldap;
    static RunCachedBackend cached(ldap, [] { return platform::directory().session(); });
    return g_backend ? *g_backend : cached;
}

// The pointer is not owned, so the backend must live as long as it is set. It is used without the
// run cache, and null brings the cached LDAP backend back.
void setDirectoryBackend(DirectoryBackend* backend)
{
    g_backend = backend;
}

} // namespace vesk
