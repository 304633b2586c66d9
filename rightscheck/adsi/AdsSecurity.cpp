// Security descriptors, access lists and entries as objects. A descriptor read from the
// directory keeps its owner, group, control bits and SACL as they came; only its DACL is open to
// change, entry by entry. An entry nobody changed is written back byte for byte.
#include "rightscheck/adsi/Adsi.h"
#include "rightscheck/adsi/DirectoryBackend.h"
#include "rightscheck/adsi/EnumVariant.h"

#include "platform/security/SecurityDescriptor.h"

#include <algorithm>
#include <optional>

namespace vesk {

namespace {

// An entry keeps the form it was read in beside editable fields. Until a put_ method sets
// m_modified, ToAce returns the original and ignores the fields, so a new setter must set that
// flag or its change is lost.
class CAccessControlEntry final : public IADsAccessControlEntry {
public:
    CAccessControlEntry() = default;
    // Fills the fields directly, not through the put_ methods, so a freshly read entry counts as
    // unchanged.
    explicit CAccessControlEntry(const platform::Ace& ace)
        : m_original(ace),
          m_type(ace.type()),
          m_aceFlags(ace.flags()),
          m_mask(std::int32_t(ace.mask())),
          m_flags(std::int32_t(ace.objectFlags())),
          m_sid(ace.sid())
    {
        if (ace.objectType())
            m_objectType = CBstr(ace.objectType()->toString());
        if (ace.inheritedObjectType())
            m_inheritedObjectType = CBstr(ace.inheritedObjectType()->toString());
    }

    HRESULT get_AccessMask(std::int32_t& value) override { value = m_mask; return S_OK; }
    HRESULT put_AccessMask(std::int32_t value) override { return change(m_mask, value); }
    HRESULT get_AceType(std::int32_t& value) override { value = m_type; return S_OK; }
    HRESULT put_AceType(std::int32_t value) override
    {
        // The type of an access entry is a single byte in binary form.
        if (value < 0 || value > 0xFF)
            return E_INVALIDARG;
        return change(m_type, value);
    }
    HRESULT get_AceFlags(std::int32_t& value) override { value = m_aceFlags; return S_OK; }
    HRESULT put_AceFlags(std::int32_t value) override
    {
        // ToAce narrows the flags to eight bits; without this check 0x100 would be written as 0.
        if (value < 0 || value > 0xFF)
            return E_INVALIDARG;
        return change(m_aceFlags, value);
    }
    HRESULT get_Flags(std::int32_t& value) override { value = m_flags; return S_OK; }
    HRESULT put_Flags(std::int32_t value) override { return change(m_flags, value); }

    HRESULT get_ObjectType(CBstr& value) override { value = m_objectType; return S_OK; }
    HRESULT put_ObjectType(const CBstr& value) override { return putGuid(m_objectType, value); }
    HRESULT get_InheritedObjectType(CBstr& value) override { value = m_inheritedObjectType; return S_OK; }
    HRESULT put_InheritedObjectType(const CBstr& value) override { return putGuid(m_inheritedObjectType, value); }

    HRESULT get_Trustee(CBstr& value) override
    {
        // The name is looked up on first use and kept, which spares the directory a second
        // question. m_modified stays as it is, because showing a name must not cause the entry to
        // be rebuilt.
        if (m_trustee.IsNone() && m_sid) {
            QString name;
            // A SID the directory cannot name is shown as its text.
            if (SUCCEEDED(directoryBackend().AccountName(m_sid->toBytes(), name)) && !name.isEmpty())
                m_trustee = CBstr(name);
            else
                m_trustee = CBstr(m_sid->toString());
        }
        value = m_trustee;
        return S_OK;
    }

    HRESULT put_Trustee(const CBstr& value) override
    {
        if (value.Length() == 0)
            return E_INVALIDARG;
        // The length check above also guarantees that there is a string to dereference.
        const QString text = *value.Value();
        if (const std::optional<platform::Sid> sid = platform::Sid::fromString(text)) {
            m_sid = *sid;
        } else {
            // Only SIDs are looked up here; a name is kept only when it is the one the entry had.
            CBstr current;
            // Fills in the entry's present name for the comparison. An entry shown as
            // "DOMAIN\account" thus accepts that same text again and keeps its SID, while another
            // account's name is refused.
            get_Trustee(current);
            if (!m_sid || !(current == value))
                return E_NONE_MAPPED;
        }
        // Keeps the text as given: after a SID's text was put, get_Trustee returns that text and
        // does not look up the account name.
        m_trustee = value;
        m_modified = true;
        return S_OK;
    }

    // The entry in binary form; E_NONE_MAPPED for an entry without a trustee.
    HRESULT ToAce(std::optional<platform::Ace>& out) const
    {
        if (m_original && !m_modified) {
            out = m_original;
            return S_OK;
        }
        if (!m_sid)
            return E_NONE_MAPPED;
        // Back to the unsigned form. A mask of 0x80000000 is held as -2147483648 in the signed
        // field and regains the same bits here.
        const auto mask = std::uint32_t(m_mask);
        const auto flags = std::uint8_t(m_aceFlags);
        std::optional<platform::Guid> objectType;
        std::optional<platform::Guid> inheritedObjectType;
        // The flag bit decides, not the stored GUID: with m_flags at 1 and both GUIDs set, the
        // object type alone is passed on. A caller who puts a GUID must set its bit too.
        if ((m_flags & ADS_FLAG_OBJECT_TYPE_PRESENT) && m_objectType.Length() > 0)
            objectType = platform::Guid::fromString(*m_objectType.Value());
        if ((m_flags & ADS_FLAG_INHERITED_OBJECT_TYPE_PRESENT) && m_inheritedObjectType.Length() > 0)
            inheritedObjectType = platform::Guid::fromString(*m_inheritedObjectType.Value());
        switch (m_type) {
        // The two plain kinds have no room for GUIDs, so stored ones play no part; the object
        // kinds below take them.
        case ADS_ACETYPE_ACCESS_ALLOWED:
            out = platform::Ace::allowed(*m_sid, mask, flags);
            return S_OK;
        case ADS_ACETYPE_ACCESS_DENIED:
            out = platform::Ace::denied(*m_sid, mask, flags);
            return S_OK;
        case ADS_ACETYPE_ACCESS_ALLOWED_OBJECT:
            out = platform::Ace::allowedObject(*m_sid, mask, flags, objectType, inheritedObjectType);
            return S_OK;
        case ADS_ACETYPE_ACCESS_DENIED_OBJECT:
            out = platform::Ace::deniedObject(*m_sid, mask, flags, objectType, inheritedObjectType);
            return S_OK;
        default:
            // Other kinds can only be kept as they were read.
            if (!m_original)
                return E_INVALIDARG;
            // Starts from a copy of the original, because its remaining content has no counterpart
            // in the fields here.
            out = m_original;
            out->setFlags(flags);
            out->setMask(mask);
            return S_OK;
        }
    }

    // Reads the current flags, so put_AceFlags before AddAce affects where the entry is placed.
    bool IsInherited() const { return m_aceFlags & platform::AceFlag::Inherited; }

private:
    // Putting the value a field already has does not count as a change, so the entry is still
    // written back from its original bytes.
    HRESULT change(std::int32_t& field, std::int32_t value)
    {
        if (field != value) {
            field = value;
            m_modified = true;
        }
        return S_OK;
    }

    HRESULT putGuid(CBstr& field, const CBstr& value)
    {
        if (value.Length() > 0 && !platform::Guid::fromString(*value.Value()))
            return E_INVALIDARG;
        // Stored in the form toString gives, whatever spelling came in, so reading it back may
        // give a different text for the same GUID. An empty value clears the field.
        field = value.Length() > 0 ? CBstr(platform::Guid::fromString(*value.Value())->toString()) : CBstr();
        m_modified = true;
        return S_OK;
    }

    // Empty for an entry made by CreateAccessControlEntry, which therefore goes through the
    // field-by-field path in ToAce.
    std::optional<platform::Ace> m_original;
    bool m_modified = false;
    std::int32_t m_type = 0;
    std::int32_t m_aceFlags = 0;
    std::int32_t m_mask = 0;
    std::int32_t m_flags = 0;
    CBstr m_objectType;
    CBstr m_inheritedObjectType;
    std::optional<platform::Sid> m_sid;
    CBstr m_trustee;
};

// The list shares its entries with callers: an entry taken from the enumerator and changed is the
// one ToAcl writes later, without being put back.
class CAccessControlList final : public IADsAccessControlList {
public:
    explicit CAccessControlList(std::uint8_t revision) : m_revision(revision) {}

    // Keeps the order of reading; AddAce is the one that chooses a place.
    void Append(std::shared_ptr<CAccessControlEntry> entry) { m_entries.push_back(std::move(entry)); }

    HRESULT get_AceCount(std::int32_t& count) override
    {
        count = std::int32_t(m_entries.size());
        return S_OK;
    }

    HRESULT AddAce(const CInterfacePtr<IDispatch>& entry) override
    {
        // Null and foreign implementations of the interface fail the cast. The list needs ToAce
        // and IsInherited, which the interface does not offer.
        auto ace = std::dynamic_pointer_cast<CAccessControlEntry>(entry.shared());
        if (!ace)
            return E_INVALIDARG;
        // Explicit entries go ahead of inherited ones, where the directory keeps them.
        auto at = std::find_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return e->IsInherited(); });
        // With entries E1, E2, I1, where I1 is inherited, a new explicit entry lands between E2
        // and I1, and a new inherited one after I1. Without inherited entries the search already
        // ends at end().
        if (ace->IsInherited())
            at = m_entries.end();
        m_entries.insert(at, std::move(ace));
        return S_OK;
    }

    HRESULT RemoveAce(const CInterfacePtr<IDispatch>& entry) override
    {
        // Compares identity, not content, so an equal-looking entry is not removed by mistake.
        // Both sides are converted to IUnknown because, with virtual bases, pointers to different
        // interfaces of one object can hold different addresses.
        auto at = std::find_if(m_entries.begin(), m_entries.end(),
                               [&](const auto& e) { return static_cast<IUnknown*>(e.get()) == static_cast<IUnknown*>(entry.get()); });
        if (!entry || at == m_entries.end())
            return E_INVALIDARG;
        m_entries.erase(at);
        return S_OK;
    }

    HRESULT get__NewEnum(CInterfacePtr<IUnknown>& enumerator) override
    {
        // The list of pointers is copied, so adding or removing during a walk does not disturb it;
        // the entries themselves are the live objects.
        std::vector<Variant> snapshot;
        snapshot.reserve(m_entries.size());
        for (const auto& e : m_entries)
            snapshot.push_back(Variant::fromObject(e));
        enumerator.Assign(std::make_shared<CEnumVariant>(std::move(snapshot)));
        return S_OK;
    }

    HRESULT ToAcl(platform::Acl& acl) const
    {
        acl = platform::Acl();
        acl.revision = m_revision;
        for (const auto& e : m_entries) {
            // ToAce sets this on its success paths, which is what allows the dereference below.
            // One entry that cannot be converted fails the entire list.
            std::optional<platform::Ace> ace;
            if (const HRESULT hr = e->ToAce(ace); FAILED(hr))
                return hr;
            // Object entries need the directory revision. The revision is raised when the first
            // such entry appears and is not lowered if the list was read with a higher one.
            if (ace->isObjectAce())
                acl.revision = std::max<std::uint8_t>(acl.revision, platform::Acl::RevisionDs);
            acl.aces.push_back(*ace);
        }
        return S_OK;
    }

private:
    std::uint8_t m_revision;
    std::vector<std::shared_ptr<CAccessControlEntry>> m_entries;
};

class CSecurityDescriptor final : public IADsSecurityDescriptor {
public:
    explicit CSecurityDescriptor(platform::SecurityDescriptor descriptor) : m_descriptor(std::move(descriptor))
    {
        // Leaves m_dacl empty, so no list is offered and ToBytes passes the descriptor's DACL
        // state through unchanged, unless the caller puts a list of its own.
        if (m_descriptor.daclAllowsEverything())
            return;
        auto list = std::make_shared<CAccessControlList>(m_descriptor.dacl->revision);
        for (const platform::Ace& ace : m_descriptor.dacl->aces)
            list->Append(std::make_shared<CAccessControlEntry>(ace));
        m_dacl.Assign(list);
    }

    HRESULT get_DiscretionaryAcl(CInterfacePtr<IDispatch>& acl) override
    {
        acl.Release();
        if (!m_dacl)
            return E_ADS_PROPERTY_NOT_FOUND;
        acl.Assign(m_dacl.shared());
        return S_OK;
    }

    HRESULT put_DiscretionaryAcl(const CInterfacePtr<IDispatch>& acl) override
    {
        auto list = std::dynamic_pointer_cast<CAccessControlList>(acl.shared());
        if (!list)
            return E_INVALIDARG;
        // The list is shared, not copied: changes made to it after this call are still written by
        // ToBytes.
        m_dacl.Assign(list);
        return S_OK;
    }

    HRESULT ToBytes(QByteArray& bytes) const
    {
        // Works on a copy, so a failed conversion changes nothing here and the object can be
        // converted again after more edits.
        platform::SecurityDescriptor out = m_descriptor;
        if (m_dacl) {
            platform::Acl acl;
            if (const HRESULT hr = m_dacl.get()->ToAcl(acl); FAILED(hr))
                return hr;
            out.setDacl(acl);
        }
        bytes = out.toBytes();
        return bytes.isEmpty() ? E_INVALIDARG : S_OK;
    }

private:
    platform::SecurityDescriptor m_descriptor;
    CInterfacePtr<CAccessControlList> m_dacl;
};

} // namespace

HRESULT CreateAccessControlEntry(CInterfacePtr<IADsAccessControlEntry>& entry)
{
    // A new entry has type 0 (access allowed) with zero mask and flags. It needs a trustee before
    // it can be written, else ToAce gives E_NONE_MAPPED.
    entry.Assign(allocating([] { return std::make_shared<CAccessControlEntry>(); }));
    return S_OK;
}

HRESULT SecurityDescriptorFromBytes(const QByteArray& bytes, CInterfacePtr<IADsSecurityDescriptor>& descriptor)
{
    descriptor.Release();
    std::optional<platform::SecurityDescriptor> parsed = platform::SecurityDescriptor::parse(bytes);
    if (!parsed)
        return E_ADS_CANT_CONVERT_DATATYPE;
    descriptor.Assign(std::make_shared<CSecurityDescriptor>(std::move(*parsed)));
    return S_OK;
}

HRESULT SecurityDescriptorToBytes(const CInterfacePtr<IADsSecurityDescriptor>& descriptor, QByteArray& bytes)
{
    // ToBytes belongs to the class, not the interface, so null or another implementation ends in
    // E_INVALIDARG.
    auto object = std::dynamic_pointer_cast<CSecurityDescriptor>(descriptor.shared());
    if (!object)
        return E_INVALIDARG;
    return object->ToBytes(bytes);
}

} // namespace vesk
