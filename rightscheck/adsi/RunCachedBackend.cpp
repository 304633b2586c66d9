/*
 * Answers repeated binds and searches from memory. Both first drop what belongs to an earlier
 * directory session, then look up their key and ask the inner backend only on a miss, keeping
 * successes alone. Bind hands out copies that call Forget when written, so this backend must
 * outlive the entries it gave.
 */
#include "rightscheck/adsi/RunCachedBackend.h"

namespace vesk {

namespace {

// A copy of a kept object for one bind; a write through it drops what the run kept.
class KeptEntryCopy final : public BoundEntry {
public:
    KeptEntryCopy(std::unique_ptr<BoundEntry> copy, RunCachedBackend& backend)
        : m_copy(std::move(copy)), m_backend(backend)
    {
    }

    QString DistinguishedName() const override { return m_copy->DistinguishedName(); }
    QString Path() const override { return m_copy->Path(); }
    HRESULT Get(const QString& attribute, QList<QByteArray>& values) override { return m_copy->Get(attribute, values); }
    void Put(const QString& attribute, const QList<QByteArray>& values) override { m_copy->Put(attribute, values); }
    HRESULT SetInfo() override
    {
        // Whatever the outcome, the directory may have changed.
        m_backend.Forget();
        return m_copy->SetInfo();
    }
    std::unique_ptr<BoundEntry> Clone() const override { return m_copy->Clone(); }

private:
    std::unique_ptr<BoundEntry> m_copy;
    RunCachedBackend& m_backend;
};

} // namespace

HRESULT RunCachedBackend::Bind(const QString& path, std::unique_ptr<BoundEntry>& entry)
{
    ForgetWhenStale();
    const QString key = path.toLower();
    auto kept = m_bound.constFind(key);
    if (kept == m_bound.constEnd()) {
        std::unique_ptr<BoundEntry> bound;
        // A failed bind is not kept: the next line tries again.
        if (const HRESULT hr = m_inner.Bind(path, bound); FAILED(hr))
            return hr;
        kept = m_bound.insert(key, std::shared_ptr<const BoundEntry>(std::move(bound)));
    }
    // Even the first bind gets a clone, never the kept object, so Put cannot stage anything on
    // what later binds copy.
    entry = std::make_unique<KeptEntryCopy>(kept.value()->Clone(), *this);
    return S_OK;
}

HRESULT RunCachedBackend::Search(const QString& basePath, const QString& filter, const QStringList& attributes,
                                 QList<platform::DirectoryEntry>& rows)
{
    ForgetWhenStale();
    // The filter keeps its case, so "(cn=A)" and "(cn=a)" are two searches. The order of the
    // attributes counts too: "cn,member" and "member,cn" are kept separately.
    const QString key = basePath.toLower() + u'\n' + filter + u'\n' + attributes.join(u',').toLower();
    if (auto kept = m_searches.constFind(key); kept != m_searches.constEnd()) {
        rows = kept.value();
        return S_OK;
    }
    if (const HRESULT hr = m_inner.Search(basePath, filter, attributes, rows); FAILED(hr))
        return hr;
    m_searches.insert(key, rows);
    return S_OK;
}

void RunCachedBackend::ForgetWhenStale()
{
    // Without a session function nothing goes stale by itself; only Forget empties the maps.
    if (!m_session)
        return;
    if (const quint64 session = m_session(); session != m_keptFor) {
        Forget();
        m_keptFor = session;
    }
}

void RunCachedBackend::Forget()
{
    // Entries handed out earlier hold their own copies and stay usable.
    m_bound.clear();
    m_searches.clear();
}

} // namespace vesk
