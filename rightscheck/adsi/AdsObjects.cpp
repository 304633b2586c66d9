// Directory objects bound by path, groups and their members, and searches below an object.
#include "rightscheck/adsi/Adsi.h"
#include "rightscheck/adsi/DirectoryBackend.h"
#include "rightscheck/adsi/EnumVariant.h"

#include "platform/directory/AdsPath.h"
#include "platform/directory/DirectoryRecordset.h"

namespace vesk {

// The finished result of one search with the cursor of its walk. A handle is a shared pointer to
// this, so a copy of a handle moves the same cursor.
class AdsSearchState {
public:
    QList<platform::DirectoryEntry> rows;
    // -1 before the first row, 0 to rows.size() - 1 on a row, rows.size() once the walk has ended.
    // GetColumn answers in the middle range alone.
    qsizetype current = -1;
};

namespace {

const QString kSecurityDescriptor = QStringLiteral("nTSecurityDescriptor");

bool isDescriptor(const QString& name)
{
    return name.compare(kSecurityDescriptor, Qt::CaseInsensitive) == 0;
}

// The attribute's name decides between text and bytes; the content is not looked at. Get and
// GetColumn share this, so an attribute has the same form in both.
Variant valueOf(const QString& attribute, const QByteArray& bytes)
{
    if (platform::isBinaryDirectoryAttribute(attribute))
        return Variant::fromBytes(bytes);
    return Variant::fromString(QString::fromUtf8(bytes));
}

// An element of a member list whose object could not be bound: it answers as nothing but IDispatch.
class CUnboundObject final : public IDispatch {};

// One bound entry behind two interfaces. The bases are virtual so that CAdsGroup, which reaches
// IADs through this class and again through IADsGroup, has a single IADs part, and the Get, Put
// and SetInfo written here serve both ways in.
class CAdsObject : public virtual IADs, public virtual IDirectorySearch {
public:
    explicit CAdsObject(std::unique_ptr<BoundEntry> entry) : m_entry(std::move(entry)) {}

    HRESULT Get(const CBstr& name, Variant& value) override
    {
        const QString attribute = name.Value().value_or(QString());
        if (attribute.isEmpty())
            return E_INVALIDARG;
        QList<QByteArray> values;
        if (const HRESULT hr = m_entry->Get(attribute, values); FAILED(hr))
            return hr;
        // Success with an empty list counts as no value too; first() below needs at least one
        // element.
        if (values.isEmpty())
            return E_ADS_PROPERTY_NOT_FOUND;
        if (isDescriptor(attribute)) {
            CInterfacePtr<IADsSecurityDescriptor> descriptor;
            if (const HRESULT hr = SecurityDescriptorFromBytes(values.first(), descriptor); FAILED(hr))
                return hr;
            // The object is parsed afresh at each Get and has no link back to the entry. A changed
            // access list therefore reaches the entry through Put, and the directory after
            // SetInfo.
            value = Variant::fromObject(descriptor.shared());
            return S_OK;
        }
        // As the directory answered: one value is one value, whatever the schema allows; several are an array.
        if (values.size() == 1) {
            value = valueOf(attribute, values.first());
            return S_OK;
        }
        // Three text values, for example, become an array of three VT_BSTR variants, in the order
        // the backend gave them.
        SafeArray array = SafeArray::vector(VT_VARIANT, std::uint32_t(values.size()));
        for (qsizetype i = 0; i < values.size(); ++i)
            array.variants()[std::size_t(i)] = valueOf(attribute, values.at(i));
        value = Variant::fromArray(std::move(array));
        return S_OK;
    }

    HRESULT Put(const CBstr& name, const Variant& value) override
    {
        const QString attribute = name.Value().value_or(QString());
        if (attribute.isEmpty())
            return E_INVALIDARG;
        // The values are converted in full before the entry is touched, so a value that cannot be
        // converted leaves what was staged earlier as it was.
        QList<QByteArray> values;
        if (isDescriptor(attribute)) {
            CInterfacePtr<IADsSecurityDescriptor> descriptor;
            if (FAILED(QueryInterface(value, descriptor)))
                return E_ADS_CANT_CONVERT_DATATYPE;
            QByteArray bytes;
            if (const HRESULT hr = SecurityDescriptorToBytes(descriptor, bytes); FAILED(hr))
                return hr;
            values << bytes;
        } else if (const HRESULT hr = bytesOf(value, values); FAILED(hr)) {
            return hr;
        }
        // Staging reports no result; a refusal by the directory shows up in SetInfo.
        m_entry->Put(attribute, values);
        return S_OK;
    }

    HRESULT SetInfo() override { return m_entry->SetInfo(); }

    HRESULT get_ADsPath(CBstr& path) override
    {
        path = CBstr(m_entry->Path());
        return S_OK;
    }

    HRESULT ExecuteSearch(const CBstr& filter, const QStringList& attributes, ADS_SEARCH_HANDLE& handle) override;
    HRESULT GetNextRow(const ADS_SEARCH_HANDLE& handle) override;
    HRESULT GetColumn(const ADS_SEARCH_HANDLE& handle, const CBstr& name, ADS_SEARCH_COLUMN& column) override;
    HRESULT FreeColumn(ADS_SEARCH_COLUMN& column) override
    {
        column = ADS_SEARCH_COLUMN();
        return S_OK;
    }
    // Drops the caller's reference; the rows live on while another copy of the handle exists.
    HRESULT CloseSearchHandle(ADS_SEARCH_HANDLE& handle) override
    {
        handle.reset();
        return S_OK;
    }

protected:
    BoundEntry& entry() { return *m_entry; }

private:
    // Appends the bytes of a value to out, calling itself for arrays of variants: an array of "a"
    // and "b" gives two values, a plain "a" gives one. On failure out may already hold the
    // elements before the bad one, and Put then discards it.
    static HRESULT bytesOf(const Variant& value, QList<QByteArray>& out)
    {
        if (value.vt() == VT_BSTR) {
            out << value.bstr().value_or(QString()).toUtf8();
            return S_OK;
        }
        if (value.vt() == (VT_ARRAY | VT_UI1) && value.array()) {
            out << value.array()->bytes();
            return S_OK;
        }
        if (value.vt() == (VT_ARRAY | VT_VARIANT) && value.array()) {
            for (const Variant& element : value.array()->variants()) {
                if (const HRESULT hr = bytesOf(element, out); FAILED(hr))
                    return hr;
            }
            return S_OK;
        }
        // Tried last, for the remaining types that have a text form, so that strings and byte
        // arrays keep their own conversions above.
        if (const std::optional<QString> text = value.toText()) {
            out << text->toUtf8();
            return S_OK;
        }
        return E_ADS_CANT_CONVERT_DATATYPE;
    }

    std::unique_ptr<BoundEntry> m_entry;
};

// The members as distinguished names, fixed when Members was called. Nothing is bound until an
// enumerator asks for an element.
class CMembers final : public IADsMembers {
public:
    explicit CMembers(QStringList dns) : m_dns(std::move(dns)) {}

    HRESULT get__NewEnum(CInterfacePtr<IUnknown>& enumerator) override
    {
        // The lambda takes its own copy, so the enumerator stays usable after this object is gone.
        const QStringList dns = m_dns;
        // Members are bound as the walk reaches them.
        enumerator.Assign(std::make_shared<CEnumVariant>([dns](std::size_t index, Variant& element) {
            if (index >= std::size_t(dns.size()))
                return false;
            CInterfacePtr<IADs> member;
            // A member that cannot be bound still takes its place in the walk. Returning false
            // here would look like the end of the list and hide the members after it.
            if (SUCCEEDED(ADsGetObject(CBstr(platform::AdsPath::ldap(dns.at(qsizetype(index))).toString()), member)))
                element = Variant::fromObject(member.shared());
            else
                element = Variant::fromObject(std::make_shared<CUnboundObject>());
            return true;
        }));
        return S_OK;
    }

private:
    QStringList m_dns;
};

class CAdsGroup final : public CAdsObject, public virtual IADsGroup {
public:
    using CAdsObject::CAdsObject;

    HRESULT Members(CInterfacePtr<IADsMembers>& members) override
    {
        QList<QByteArray> values;
        const HRESULT hr = entry().Get(QStringLiteral("member"), values);
        // A group without members has no "member" attribute, which gives an empty list here; other
        // failures go to the caller.
        if (FAILED(hr) && hr != E_ADS_PROPERTY_NOT_FOUND)
            return hr;
        QStringList dns;
        for (const QByteArray& v : values)
            dns << QString::fromUtf8(v);
        members.Assign(std::make_shared<CMembers>(dns));
        return S_OK;
    }
};

// objectClass has several values, the object's class among its parent classes, so each is
// compared. If the classes cannot be read the object counts as no group, and asking it for
// IADsGroup then fails.
bool isGroup(BoundEntry& entry)
{
    QList<QByteArray> classes;
    if (FAILED(entry.Get(QStringLiteral("objectClass"), classes)))
        return false;
    for (const QByteArray& c : classes) {
        if (QString::fromUtf8(c).compare(QLatin1String("group"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Picks the class that decides which interfaces the object answers. The parsed path serves to
// reject bad paths and to recognise the root entry; the backend receives the text as given. object
// is set on success alone.
HRESULT bindObject(const CBstr& path, std::shared_ptr<CAdsObject>& object)
{
    std::unique_ptr<BoundEntry> entry;
    const QString text = path.Value().value_or(QString());
    const std::optional<platform::AdsPath> parsed = platform::AdsPath::parse(text);
    if (!parsed)
        return E_ADS_BAD_PATHNAME;
    if (const HRESULT hr = directoryBackend().Bind(text, entry); FAILED(hr))
        return hr;
    // The root entry has no class to ask for: it is never a group.
    if (!parsed->isRootDse() && isGroup(*entry))
        object = std::make_shared<CAdsGroup>(std::move(entry));
    else
        object = std::make_shared<CAdsObject>(std::move(entry));
    return S_OK;
}

template <typename T>
HRESULT getObject(const CBstr& path, CInterfacePtr<T>& out)
{
    // Emptied first, so a failure does not leave the caller holding the object of an earlier call.
    out.Release();
    std::shared_ptr<CAdsObject> object;
    if (const HRESULT hr = bindObject(path, object); FAILED(hr))
        return hr;
    // The query goes to the finished object: a path naming a user binds well but gives
    // E_NOINTERFACE when the caller wants IADsGroup.
    return CInterfacePtr<CAdsObject>(object).QueryInterface(out);
}

HRESULT CAdsObject::ExecuteSearch(const CBstr& filter, const QStringList& attributes, ADS_SEARCH_HANDLE& handle)
{
    // The backend delivers the rows in one go, and GetNextRow then walks them in memory. The
    // handle is replaced on success, so a failed search leaves the caller's previous one in place.
    auto state = std::make_shared<AdsSearchState>();
    const HRESULT hr = directoryBackend().Search(m_entry->Path(), filter.Value().value_or(QString()), attributes, state->rows);
    if (FAILED(hr))
        return hr;
    handle = state;
    return S_OK;
}

HRESULT CAdsObject::GetNextRow(const ADS_SEARCH_HANDLE& handle)
{
    if (!handle)
        return E_INVALIDARG;
    // With two rows the cursor goes from -1 to 0 to 1; the third call sets it to 2 and reports the
    // end, as do later calls. S_ADS_NOMORE_ROWS is a success code, so a loop has to compare with
    // S_OK; FAILED would not stop it.
    if (handle->current + 1 >= handle->rows.size()) {
        handle->current = handle->rows.size();
        return S_ADS_NOMORE_ROWS;
    }
    ++handle->current;
    return S_OK;
}

HRESULT CAdsObject::GetColumn(const ADS_SEARCH_HANDLE& handle, const CBstr& name, ADS_SEARCH_COLUMN& column)
{
    // Refuses a column before the first GetNextRow and after the last row.
    if (!handle || handle->current < 0 || handle->current >= handle->rows.size())
        return E_INVALIDARG;
    const platform::DirectoryEntry& row = handle->rows.at(handle->current);
    const QString attribute = name.Value().value_or(QString());
    QList<QByteArray> values = row.values(attribute);
    // A row carries its DN apart from its attributes, so the DN can be given even when it did not
    // come as an attribute value.
    if (values.isEmpty() && attribute.compare(QLatin1String("distinguishedName"), Qt::CaseInsensitive) == 0 &&
        !row.distinguishedName().isEmpty())
        values << row.distinguishedName().toUtf8();
    if (values.isEmpty())
        return E_ADS_COLUMN_NOT_SET;
    column = ADS_SEARCH_COLUMN();
    // The name as the caller spelled it, which may differ in case from the directory's spelling.
    column.pszAttrName = attribute;
    for (const QByteArray& v : values)
        column.values.push_back(valueOf(attribute, v));
    return S_OK;
}

} // namespace

HRESULT ADsGetObject(const CBstr& path, CInterfacePtr<IADs>& object)
{
    return getObject(path, object);
}

HRESULT ADsGetObject(const CBstr& path, CInterfacePtr<IADsGroup>& object)
{
    return getObject(path, object);
}

HRESULT ADsGetObject(const CBstr& path, CInterfacePtr<IDirectorySearch>& object)
{
    return getObject(path, object);
}

HRESULT ADsBuildEnumerator(const CInterfacePtr<IADsMembers>& members, CInterfacePtr<IEnumVARIANT>& enumerator)
{
    enumerator.Release();
    if (!members)
        return E_INVALIDARG;
    // get__NewEnum hands out a bare IUnknown, so the enumerator interface has to be queried from
    // it.
    CInterfacePtr<IUnknown> unknown;
    if (const HRESULT hr = members->get__NewEnum(unknown); FAILED(hr))
        return hr;
    return unknown.QueryInterface(enumerator);
}

HRESULT ADsEnumerateNext(const CInterfacePtr<IEnumVARIANT>& enumerator, std::uint32_t count, Variant* elements,
                         std::uint32_t* fetched)
{
    if (!enumerator)
        return E_INVALIDARG;
    return enumerator->Next(count, elements, fetched);
}

} // namespace vesk
