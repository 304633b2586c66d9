#pragma once
// The directory objects Vesk works with, in the shape of the directory service interfaces it was
// written against: objects bound by path with typed Get/Put/SetInfo, groups and their members,
// searches, and security descriptors whose access lists hold entries with text trustees. They
// sit on a DirectoryBackend (the LDAP directory in the program, an in-memory one in unit tests).
#include "rightscheck/comvalues/CBstr.h"
#include "rightscheck/comvalues/CInterfacePtr.h"
#include "rightscheck/comvalues/HResult.h"
#include "rightscheck/comvalues/Variant.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace vesk {

// Result codes of the directory interfaces.
constexpr HRESULT E_ADS_BAD_PATHNAME = hresult(0x80005000u);
constexpr HRESULT E_ADS_PROPERTY_NOT_FOUND = hresult(0x8000500Du);
constexpr HRESULT E_ADS_COLUMN_NOT_SET = hresult(0x80005010u);
constexpr HRESULT E_ADS_CANT_CONVERT_DATATYPE = hresult(0x8000500Cu);
constexpr HRESULT S_ADS_NOMORE_ROWS = 0x00005012;
// No account is known for a trustee's name.
constexpr HRESULT E_NONE_MAPPED = hresult(0x80070534u);

// Access-entry values, numbered as the directory interfaces number them.
constexpr std::int32_t ADS_RIGHT_DS_CONTROL_ACCESS = 0x100;
constexpr std::int32_t ADS_ACETYPE_ACCESS_ALLOWED = 0;
constexpr std::int32_t ADS_ACETYPE_ACCESS_DENIED = 1;
constexpr std::int32_t ADS_ACETYPE_ACCESS_ALLOWED_OBJECT = 5;
constexpr std::int32_t ADS_ACETYPE_ACCESS_DENIED_OBJECT = 6;
constexpr std::int32_t ADS_ACEFLAG_INHERIT_ACE = 2;
constexpr std::int32_t ADS_FLAG_OBJECT_TYPE_PRESENT = 1;
constexpr std::int32_t ADS_FLAG_INHERITED_OBJECT_TYPE_PRESENT = 2;

// Every object of these interfaces answers as IDispatch.
class IDispatch : public virtual IUnknown {};

class IADs : public virtual IDispatch {
public:
    // A single value comes as VT_BSTR (text) or VT_ARRAY|VT_UI1 (binary), also of an attribute the
    // schema makes multi-valued; several values as VT_ARRAY|VT_VARIANT; nTSecurityDescriptor as an object
    // answering IADsSecurityDescriptor. E_ADS_PROPERTY_NOT_FOUND when the object has no value.
    virtual HRESULT Get(const CBstr& name, Variant& value) = 0;
    // Stages a change that SetInfo writes. nTSecurityDescriptor takes a descriptor object.
    virtual HRESULT Put(const CBstr& name, const Variant& value) = 0;
    virtual HRESULT SetInfo() = 0;
    virtual HRESULT get_ADsPath(CBstr& path) = 0;
};

class IEnumVARIANT : public virtual IUnknown {
public:
    // S_OK when `count` elements came, S_FALSE when fewer did (none at the end).
    virtual HRESULT Next(std::uint32_t count, Variant* elements, std::uint32_t* fetched) = 0;
};

class IADsMembers : public virtual IDispatch {
public:
    virtual HRESULT get__NewEnum(CInterfacePtr<IUnknown>& enumerator) = 0;
};

class IADsGroup : public virtual IADs {
public:
    virtual HRESULT Members(CInterfacePtr<IADsMembers>& members) = 0;
};

struct ADS_SEARCH_COLUMN {
    QString pszAttrName;
    std::vector<Variant> values;   // strings, or byte arrays for binary attributes
};

class AdsSearchState;
using ADS_SEARCH_HANDLE = std::shared_ptr<AdsSearchState>;

class IDirectorySearch : public virtual IUnknown {
public:
    // A subtree search below the object.
    virtual HRESULT ExecuteSearch(const CBstr& filter, const QStringList& attributes, ADS_SEARCH_HANDLE& handle) = 0;
    // S_OK on the next row, S_ADS_NOMORE_ROWS past the last.
    virtual HRESULT GetNextRow(const ADS_SEARCH_HANDLE& handle) = 0;
    virtual HRESULT GetColumn(const ADS_SEARCH_HANDLE& handle, const CBstr& name, ADS_SEARCH_COLUMN& column) = 0;
    virtual HRESULT FreeColumn(ADS_SEARCH_COLUMN& column) = 0;
    virtual HRESULT CloseSearchHandle(ADS_SEARCH_HANDLE& handle) = 0;
};

class IADsAccessControlEntry : public virtual IDispatch {
public:
    virtual HRESULT get_AccessMask(std::int32_t& value) = 0;
    virtual HRESULT put_AccessMask(std::int32_t value) = 0;
    virtual HRESULT get_AceType(std::int32_t& value) = 0;
    virtual HRESULT put_AceType(std::int32_t value) = 0;
    virtual HRESULT get_AceFlags(std::int32_t& value) = 0;
    virtual HRESULT put_AceFlags(std::int32_t value) = 0;
    virtual HRESULT get_Flags(std::int32_t& value) = 0;
    virtual HRESULT put_Flags(std::int32_t value) = 0;
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", or none.
    virtual HRESULT get_ObjectType(CBstr& value) = 0;
    virtual HRESULT put_ObjectType(const CBstr& value) = 0;
    virtual HRESULT get_InheritedObjectType(CBstr& value) = 0;
    virtual HRESULT put_InheritedObjectType(const CBstr& value) = 0;
    // "DOMAIN\account" when the SID names a known account, else the SID's text ("S-1-5-...").
    virtual HRESULT get_Trustee(CBstr& value) = 0;
    // A SID's text, or the name the entry was read with.
    virtual HRESULT put_Trustee(const CBstr& value) = 0;
};

class IADsAccessControlList : public virtual IDispatch {
public:
    virtual HRESULT get_AceCount(std::int32_t& count) = 0;
    // Appends the entry after the explicit entries, ahead of the inherited ones.
    virtual HRESULT AddAce(const CInterfacePtr<IDispatch>& entry) = 0;
    // Removes that entry object; E_INVALIDARG when the list does not hold it.
    virtual HRESULT RemoveAce(const CInterfacePtr<IDispatch>& entry) = 0;
    // Walks the entries as they were when the enumerator was made.
    virtual HRESULT get__NewEnum(CInterfacePtr<IUnknown>& enumerator) = 0;
};

class IADsSecurityDescriptor : public virtual IDispatch {
public:
    // A descriptor without a list, or with the NULL list, has none to give: E_ADS_PROPERTY_NOT_FOUND.
    virtual HRESULT get_DiscretionaryAcl(CInterfacePtr<IDispatch>& acl) = 0;
    virtual HRESULT put_DiscretionaryAcl(const CInterfacePtr<IDispatch>& acl) = 0;
};

// Binds the object a path names ("LDAP://DN", "LDAP://<GUID=hex>", "LDAP://rootDSE") and asks it
// for the interface: E_NOINTERFACE when it does not have it. A group answers IADsGroup.
HRESULT ADsGetObject(const CBstr& path, CInterfacePtr<IADs>& object);
HRESULT ADsGetObject(const CBstr& path, CInterfacePtr<IADsGroup>& object);
HRESULT ADsGetObject(const CBstr& path, CInterfacePtr<IDirectorySearch>& object);

HRESULT ADsBuildEnumerator(const CInterfacePtr<IADsMembers>& members, CInterfacePtr<IEnumVARIANT>& enumerator);
HRESULT ADsEnumerateNext(const CInterfacePtr<IEnumVARIANT>& enumerator, std::uint32_t count, Variant* elements, std::uint32_t* fetched);

// A new, empty access-control entry (what creating CLSID_AccessControlEntry gives).
HRESULT CreateAccessControlEntry(CInterfacePtr<IADsAccessControlEntry>& entry);

// A descriptor object over the self-relative bytes of a descriptor, and the bytes of one back.
HRESULT SecurityDescriptorFromBytes(const QByteArray& bytes, CInterfacePtr<IADsSecurityDescriptor>& descriptor);
HRESULT SecurityDescriptorToBytes(const CInterfacePtr<IADsSecurityDescriptor>& descriptor, QByteArray& bytes);

} // namespace vesk
