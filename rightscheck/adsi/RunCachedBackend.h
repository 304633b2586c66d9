#pragma once
// What Vesk reads of the directory is the same for every line of a run except the lines' own
// objects: the domain's Builtin Administrators group and its members, the extended-rights objects,
// the root entry. This backend keeps every object it bound and every search's rows for the run, as
// the caller's token is kept: changes made meanwhile by others show only to the next run. Each bind
// hands out a fresh copy of the object as first read, so one line's staged changes never reach the
// next; descriptors are always read anew, and any write drops everything kept.
#include "rightscheck/adsi/DirectoryBackend.h"

#include <QHash>
#include <functional>

namespace vesk {

class RunCachedBackend final : public DirectoryBackend {
public:
    // `session`, when given, names the directory session the backend below answers for; what was kept
    // is dropped when it changes (another directory put in place, or a new connection).
    explicit RunCachedBackend(DirectoryBackend& inner, std::function<quint64()> session = {})
        : m_inner(inner), m_session(std::move(session))
    {
    }

    HRESULT Bind(const QString& path, std::unique_ptr<BoundEntry>& entry) override;
    HRESULT Search(const QString& basePath, const QString& filter, const QStringList& attributes,
                   QList<platform::DirectoryEntry>& rows) override;
    HRESULT ReadSecurityDescriptor(const QString& dn, QByteArray& descriptor) override
    {
        return m_inner.ReadSecurityDescriptor(dn, descriptor);
    }
    HRESULT CallerIdentity(QByteArray& userSid, QList<QByteArray>& groupSids) override
    {
        return m_inner.CallerIdentity(userSid, groupSids);
    }
    HRESULT DomainControllerName(QString& name) override { return m_inner.DomainControllerName(name); }
    HRESULT ReachDomainController(const QString& name) override { return m_inner.ReachDomainController(name); }
    HRESULT AccountName(const QByteArray& sid, QString& name) override { return m_inner.AccountName(sid, name); }
    QString FailureReason() const override { return m_inner.FailureReason(); }

    // Drops what was kept; the next reads go to the directory.
    void Forget();

private:
    void ForgetWhenStale();

    DirectoryBackend& m_inner;
    std::function<quint64()> m_session;
    quint64 m_keptFor = 0;
    QHash<QString, std::shared_ptr<const BoundEntry>> m_bound;  // by path, compared without case
    QHash<QString, QList<platform::DirectoryEntry>> m_searches;
};

} // namespace vesk
