/*
 * Checks or grants the caller's Send-As and Receive-As rights on one directory object per call.
 * CheckRights builds the token to test, binds the object, reads its security descriptor and runs
 * one access check over both rights. GrantRights binds the object, adds two allow entries to its
 * access list and writes the descriptor back. Both start with Initialize and pass their working
 * state through members: the object name, the bound object, the descriptor, its list, the
 * candidate entry and the directory service handle. The private steps therefore depend on their
 * order, each using what an earlier one stored.
 */
#include "rightscheck/rights/VeskRights.h"

#include "rightscheck/comvalues/CVariantArray.h"
#include "rightscheck/runlog/RunLog.h"

#include "platform/directory/AdsPath.h"
#include "platform/security/AccessCheck.h"
#include "platform/security/Sid.h"

#include <cerrno>

namespace vesk {

namespace {

constexpr char16_t kSendAs[] = u"Send-As";
constexpr char16_t kReceiveAs[] = u"Receive-As";
// The SACL is not asked for; Windows gives it only to callers that hold a special privilege, and
// the access check does not need it.
constexpr std::uint32_t kAllInformation = platform::SecurityInformation::Owner | platform::SecurityInformation::Group |
                                          platform::SecurityInformation::Dacl;
// These two codes are logged where the code itself finds the problem and no system call has
// supplied an error number.
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD RPC_S_INVALID_STRING_UUID = 1705;

// The bytes of an octet-string value.
bool octets(const Variant& value, QByteArray& bytes)
{
    // Both tests are needed: the type tag says what the value should hold, and the array pointer
    // is dereferenced next. The output is left untouched on failure.
    if (value.vt() != (VT_ARRAY | VT_UI1) || !value.array())
        return false;
    bytes = value.array()->bytes();
    return true;
}

QString ldapPathOf(const CBstr& dn)
{
    return platform::AdsPath::ldap(dn.Value().value_or(QString())).toString();
}

} // namespace

CVeskRights::CVeskRights() = default;

// Lets go from the inside out: the candidate entry, the list, the descriptor, then the object.
// m_varSD goes last because it holds the object that m_pSD was queried from.
CVeskRights::~CVeskRights()
{
    UnBindDC();
    m_pCandidateACE.Release();
    m_pDACL.Release();
    m_pSD.Release();
    m_pADs.Release();
    m_varSD.Clear();
}

// Runs at the start of each line so that a line whose binding fails cannot go on with the previous
// line's object. The result is S_OK even when BindDC fails. m_varSD is not cleared here;
// GetSDFromIADs does that before it reads.
HRESULT CVeskRights::Initialize()
{
    // The check does not need the binding, so a failure here only shows later, where it is used.
    BindDC();
    m_pCandidateACE.Release();
    m_pDACL.Release();
    m_pSD.Release();
    m_pADs.Release();
    return S_OK;
}

// Finds a domain controller and binds to it for the name translation in ConvertSidToNT4Name. The
// old handle is dropped first and the new one stored only after success, so a failure leaves m_hDS
// empty rather than stale.
HRESULT CVeskRights::BindDC()
{
    VESK_LOG(u"Entering CVeskRights::BindDC()", 0);
    UnBindDC();

    DOMAIN_CONTROLLER_INFO info;
    QString reason;
    if (const DWORD error = DsGetDcName(info, &reason); error != ERROR_SUCCESS) {
        VESK_LOG(u"DsGetDcName() failed", error);
        LogReasonOnce(reason, error);
        return E_FAIL;
    }
    HANDLE_DS handle;
    const DWORD error = DsBind(info.DomainControllerName, handle, &reason);
    // A call that reports success but gives no handle counts as a failure too.
    if (error != ERROR_SUCCESS || !handle) {
        VESK_LOG(u"DsBind() failed", error);
        LogReasonOnce(reason, error);
        return E_FAIL;
    }
    m_hDS = handle;
    return S_OK;
}

// May be called at any time, also twice: the handle is tested first and emptied afterwards, so it
// is unbound once.
HRESULT CVeskRights::UnBindDC()
{
    VESK_LOG(u"Entering CVeskRights::UnBindDC()", 0);
    if (m_hDS)
        DsUnBind(m_hDS);
    m_hDS.reset();
    return S_OK;
}

// S_OK promises a token that is not null; GetLoggedInUserSid dereferences it without a further
// test.
HRESULT CVeskRights::GetCallerToken(HANDLE_TOKEN& token)
{
    token.reset();
    QString reason;
    if (const HRESULT hr = OpenCallerToken(token, &reason); FAILED(hr)) {
        VESK_LOG(u"OpenProcessToken() failed", Win32FromHResult(hr));
        LogReasonOnce(reason, Win32FromHResult(hr));
        return E_FAIL;
    }
    if (!token) {
        VESK_LOG(u"OpenProcessToken() returned NULL token", E_FAIL);
        return E_FAIL;
    }
    return S_OK;
}

// A right that is missing is not a failure: the method then returns a success code with granted
// still false. A failure code means that the question could not be answered, and the flag is false
// then as well.
HRESULT CVeskRights::CheckRights(const CBstr& line, bool& granted)
{
    VESK_LOG(u"Entering CVeskRights::CheckRights()", 0);
    granted = false;
    Initialize();
    m_bstrObjectName = line;

    HANDLE_TOKEN token;
    if (FAILED(GetCallerToken(token)))
        return E_FAIL;

    // The access check runs on this token and not on the caller's own, so that membership of
    // Administrators counts only where the directory confirms it.
    HANDLE_TOKEN effective;
    HRESULT hr = LogIfFailed(RestrictTrusteeToken(token, effective), u"RestrictTrusteeToken() failed");
    if (FAILED(hr))
        return hr;

    // Must come before the descriptor is read: for a line that holds a GUID, it replaces
    // m_bstrObjectName with the distinguished name used below.
    if (FAILED(hr = LogIfFailed(GetTestObject(), u"GetTestObject() failed")))
        return hr;

    platform::SecurityDescriptor descriptor;
    if (const DWORD error = GetNamedSecurityInfo(m_bstrObjectName.Value().value_or(QString()), SE_DS_OBJECT_ALL,
                                                 kAllInformation, descriptor);
        error != ERROR_SUCCESS) {
        VESK_LOG(u"GetNamedSecurityInfo() failed", error);
        return E_FAIL;
    }

    if (FAILED(hr = LogIfFailed(GetRelevantGuids(), u"GetRelevantGuids() failed")))
        return hr;

    platform::Guid objectGuid;
    if (FAILED(hr = LogIfFailed(GetObjectGuid(&objectGuid), u"GetObjectGuid() failed")))
        return hr;

    // The first number is the level in the tree: the object at 0, with the two rights below it at
    // 1. A parent must stand before its children. The check answers for the whole tree, so an
    // object that allows Send-As but not Receive-As is not granted.
    const std::vector<platform::ObjectTypeEntry> objectTypes = {
        {0, objectGuid},
        {1, m_guidSendAs},
        {1, m_guidReceiveAs},
    };
    const platform::AccessCheckResult result = platform::accessCheckByType(
        descriptor, std::nullopt, *effective, std::uint32_t(ADS_RIGHT_DS_CONTROL_ACCESS), objectTypes);
    if (result.error != 0) {
        VESK_LOG(u"AccessCheckByType() failed", result.error);
        return E_FAIL;
    }
    if (result.granted) {
        VESK_LOG(formatWideText(u"Send-As and Receive-As rights are granted on %s", m_bstrObjectName), 0);
        granted = true;
    }
    return hr;
}

// Gives the token that the access check should use. For a confirmed member it is the same token,
// shared; otherwise it is a new one restricted by the Administrators SID. A failure code from the
// membership test, for instance because the directory did not answer, also leads to the restricted
// token, so such an error cannot add rights.
HRESULT CVeskRights::RestrictTrusteeToken(const HANDLE_TOKEN& token, HANDLE_TOKEN& effective)
{
    VESK_LOG(u"Entering CVeskRights::RestrictTrusteeToken()", 0);
    effective.reset();
    if (SUCCEEDED(IsBuiltinAdminsMember(token))) {
        VESK_LOG(u"User IS member of builtin admins", errno);
        effective = token;
        return S_OK;
    }
    VESK_LOG(u"User IS NOT member of builtin admins", 0);

    // The Administrators entry of the token counts only for members of the domain's group.
    const platform::Sid administrators = platform::wellknown::builtinAdministrators();
    if (!token) {
        VESK_LOG(u"CreateRestrictedToken() failed", ERROR_INVALID_HANDLE);
        return E_FAIL;
    }
    effective = std::make_shared<platform::Token>(token->restricted({administrators}));
    return S_OK;
}

// The answer is the return code: a success code means member, and RestrictTrusteeToken tests it
// with SUCCEEDED. The group is found in steps: rootDSE names the domain, a search in its Builtin
// container finds the group by SID, and the name found is bound and handed to
// CheckGroupMembership. The search goes by SID because the group's name differs between language
// versions of Windows.
HRESULT CVeskRights::IsBuiltinAdminsMember(const HANDLE_TOKEN& token)
{
    VESK_LOG(u"Entering CVeskRights::IsBuiltinAdminsMember()", 0);
    const platform::Sid administrators = platform::wellknown::builtinAdministrators();

    CInterfacePtr<IADs> rootDse;
    HRESULT hr = LogIfFailed(ADsGetObject(CBstr(u"LDAP://rootDSE"), rootDse),
                             u"ADsGetObject(LDAP://rootDSE,IID_IADs) failed");
    if (FAILED(hr))
        return E_FAIL;
    CVariant namingContext;
    if (FAILED(hr = LogIfFailed(rootDse->Get(CBstr(u"defaultNamingContext"), *namingContext.Out()),
                                u"IADs::Get(defaultNamingContext) failed")))
        return E_FAIL;

    const CBstr builtinPath = u"LDAP://CN=Builtin," + CBstr(namingContext.Get());
    CInterfacePtr<IDirectorySearch> search;
    if (FAILED(hr = LogIfFailed(ADsGetObject(builtinPath, search),
                                formatWideText(u"ADsGetObject(%s) failed", builtinPath))))
        return E_FAIL;

    // The SID as a filter value: each byte as a backslash and two hex digits.
    const QByteArray sidBytes = administrators.toBytes();
    // LDAP filters take binary values only in this escaped form. The SID S-1-5-32-544 becomes
    // \01\02\00\00\00\00\00\05\20\00\00\00\20\02\00\00: sub-authorities are stored low byte first,
    // so 544, hex 220, ends as 20 02 00 00.
    QString value;
    for (int i = 0; i < administrators.byteLength(); ++i) {
        char16_t hex[2];
        ByteToHex(std::uint8_t(sidBytes.at(i)), hex);
        value += u'\\';
        value += QChar(hex[0]);
        value += QChar(hex[1]);
    }
    CBstr filter;
    filter.Format(u"(objectSid=%s)", value);

    ADS_SEARCH_HANDLE handle;
    if (FAILED(hr = LogIfFailed(search->ExecuteSearch(filter, {QStringLiteral("distinguishedName")}, handle),
                                formatWideText(u"IDirectorySearch::ExecuteSearch(%s) failed", filter))))
        return hr;

    CBstr groupName;
    hr = search->GetNextRow(handle);
    // Compared with S_OK rather than tested with FAILED, because ADSI reports the end of the rows
    // with a success code.
    if (hr != S_OK) {
        VESK_LOG(formatWideText(u"IDirectorySearch::ExecuteSearch(%s) returned no rows", filter), hr);
    } else {
        ADS_SEARCH_COLUMN column;
        hr = search->GetColumn(handle, CBstr(u"distinguishedName"), column);
        if (FAILED(hr)) {
            VESK_LOG(u"IDirectorySearch::GetColumn(distinguishedName) failed", hr);
        } else {
            // A column without values leaves groupName empty, which is handled below like a group
            // that was not found. Only a column that was really fetched is freed.
            if (!column.values.empty())
                groupName = CBstr(column.values.front());
            search->FreeColumn(column);
        }
    }
    // No path returns between the successful search and this line, so the handle is closed whether
    // or not a row was found. A new early return above would leak it.
    search->CloseSearchHandle(handle);

    if (groupName.Length() > 0) {
        VESK_LOG(formatWideText(u"IDirectorySearch::GetColumn(distinguishedName) returned %s", groupName), 0);
        CInterfacePtr<IADsGroup> group;
        hr = ADsGetObject(CBstr(ldapPathOf(groupName)), group);
        if (FAILED(hr))
            return hr;
        hr = CheckGroupMembership(token, group);
        if (FAILED(hr))
            VESK_LOG(u"CheckGroupMembership() failed - is not builtin admins member", hr);
        else
            VESK_LOG(u"CheckGroupMembership() succeeded - is builtin admins member", hr);
        return hr;
    }
    // The group cannot be found: membership cannot be established, and the token stays as it is.
    VESK_LOG(u"IDirectorySearch::GetColumn(distinguishedName) returned empty string", hr);
    return hr;
}

// Looks through the group's direct members for the token's user, or for a group that the token
// belongs to. Nested groups are not opened: a token already lists the user's groups, so one
// isMember call on the nested group's SID is enough. S_OK means found; E_FAIL also stands for a
// walk that ended without a match.
HRESULT CVeskRights::CheckGroupMembership(const HANDLE_TOKEN& token, const CInterfacePtr<IADsGroup>& group)
{
    VESK_LOG(u"Entering CVeskRights::CheckGroupMembership()", 0);
    if (!token) {
        VESK_LOG(u"GetTokenInformation() failed", ERROR_INVALID_HANDLE);
        return E_FAIL;
    }
    const platform::Sid user = token->user().sid;

    CInterfacePtr<IADsMembers> members;
    HRESULT hr = LogIfFailed(group->Members(members), u"IADsMembers::Members() failed");
    if (FAILED(hr))
        return hr;
    CInterfacePtr<IEnumVARIANT> walk;
    if (FAILED(hr = LogIfFailed(ADsBuildEnumerator(members, walk), u"ADsBuildEnumerator() failed")))
        return hr;

    for (;;) {
        Variant element;
        std::uint32_t fetched = 0;
        hr = ADsEnumerateNext(walk, 1, &element, &fetched);
        // A failed step and the end of the list both stop the walk and lead to E_FAIL below.
        if (FAILED(hr) || fetched == 0)
            break;

        CInterfacePtr<IADs> member;
        // A member that is no directory object is passed over; one odd entry must not end the
        // search.
        if (FAILED(QueryInterface(element, member)))
            continue;

        CInterfacePtr<IADsGroup> nested;
        // Only groups answer to this interface. If the group's SID cannot be read or does not
        // match, the code goes on to the plain comparison below.
        if (SUCCEEDED(QueryInterface(element, nested))) {
            CVariant sid;
            hr = nested->Get(CBstr(u"objectSid"), *sid.Out());
            if (FAILED(hr)) {
                VESK_LOG(u"IADsGroup::Get(objectSid) failed", hr);
            } else {
                QByteArray bytes;
                // A value of the wrong type or with unusable bytes becomes an empty optional, and
                // the member then simply does not match.
                const std::optional<platform::Sid> groupSid =
                    octets(sid.Get(), bytes) ? platform::Sid::fromBytes(bytes) : std::nullopt;
                if (groupSid && token->isMember(*groupSid))
                    return S_OK;
            }
        }

        CVariant sid;
        hr = member->Get(CBstr(u"objectSid"), *sid.Out());
        if (FAILED(hr)) {
            VESK_LOG(u"IADs::Get(objectSid) failed", hr);
            continue;
        }
        QByteArray bytes;
        if (octets(sid.Get(), bytes)) {
            const std::optional<platform::Sid> memberSid = platform::Sid::fromBytes(bytes);
            if (memberSid && *memberSid == user)
                return S_OK;
        }
    }
    return E_FAIL;
}

// Writes the high digit first and adds no terminator, so the caller must take exactly two
// characters: 0x2F gives '2' and 'F'.
HRESULT CVeskRights::ByteToHex(std::uint8_t byte, char16_t hex[2])
{
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    hex[0] = digits[byte >> 4];
    hex[1] = digits[byte & 0xF];
    return S_OK;
}

// Binds m_pADs to the object the line names. Text with an equals sign, such as
// CN=Store1,DC=example,DC=com, is taken as a distinguished name; any other text is taken as a
// GUID. After a GUID binding, m_bstrObjectName is replaced by the object's distinguished name, so
// later steps see the same form in both cases.
HRESULT CVeskRights::GetTestObject()
{
    if (m_bstrObjectName.Find(u"=") >= 0) {
        const CBstr path(ldapPathOf(m_bstrObjectName));
        return LogIfFailed(ADsGetObject(path, m_pADs), formatWideText(u"ADsGetObject(%s,IID_IADS) failed", path));
    }

    CBstr path;
    path.Format(u"LDAP://<GUID=%s>", m_bstrObjectName.Value().value_or(QString()));
    HRESULT hr = LogIfFailed(ADsGetObject(path, m_pADs), formatWideText(u"ADsGetObject(%s,IID_IADS) failed", path));
    if (FAILED(hr))
        return hr;
    CVariant dn;
    if (FAILED(hr = LogIfFailed(m_pADs->Get(CBstr(u"distinguishedName"), *dn.Out()),
                                u"IADs::Get(distinguishedName) failed")))
        return hr;
    // The value is used as a string below, so another type ends the step before the name is
    // replaced.
    if (dn.vt() != VT_BSTR) {
        VESK_LOG(u"IADs::Get(distinguishedName) returned bad type", dn.vt());
        return E_FAIL;
    }
    const QString name = dn.Get().bstr().value_or(QString());
    m_bstrObjectName = name.isEmpty() ? CBstr() : CBstr(name);
    return hr;
}

// Fills both GUID members from the directory. They are blanked first, so a failed lookup cannot
// leave an earlier line's values behind. If Send-As fails, Receive-As is not looked up.
HRESULT CVeskRights::GetRelevantGuids()
{
    VESK_LOG(u"Entering CVeskRights::GetRelevantGuids()", 0);
    m_guidSendAs = platform::Guid();
    m_guidReceiveAs = platform::Guid();

    HRESULT hr = LogIfFailed(GetExtendedRightsGuid(CBstr(kSendAs), &m_guidSendAs),
                             u"GetExtendedRightsGuid(Send-As) failed");
    if (FAILED(hr))
        return hr;
    return LogIfFailed(GetExtendedRightsGuid(CBstr(kReceiveAs), &m_guidReceiveAs),
                       u"GetExtendedRightsGuid(Receive-As) failed");
}

// Reads a right's GUID from its object in the configuration partition, whose name rootDSE
// supplies. The right's name goes into the path as it is, so it must be a plain common name; the
// callers here pass the two constants.
HRESULT CVeskRights::GetExtendedRightsGuid(const CBstr& rightName, platform::Guid* guid)
{
    VESK_LOG(u"Entering CVeskRights::GetExtendedRightsGuid()", 0);
    if (!guid)
        return E_INVALIDARG;

    CInterfacePtr<IADs> rootDse;
    HRESULT hr = LogIfFailed(ADsGetObject(CBstr(u"LDAP://rootDSE"), rootDse),
                             u"ADsGetObject(LDAP://rootDSE,IID_IADs) failed");
    if (FAILED(hr))
        return hr;
    CVariant configuration;
    if (FAILED(hr = LogIfFailed(rootDse->Get(CBstr(u"configurationNamingContext"), *configuration.Out()),
                                u"RootDSE IADs::Get(configurationNamingContext) failed")))
        return hr;
    const CBstr configurationNc(configuration.Get());
    VESK_LOG(formatWideText(u"Configuration Naming context set to: %s", configurationNc), 0);
    *guid = platform::Guid();

    CBstr path = u"LDAP://CN=" + rightName;
    path += CBstr(u",CN=Extended-Rights,");
    path += configurationNc;
    CInterfacePtr<IADs> right;
    if (FAILED(hr = LogIfFailed(ADsGetObject(path, right), formatWideText(u"ADsGetObject(%s,IID_IADs) failed", path))))
        return hr;
    CVariant rightsGuid;
    if (FAILED(hr = LogIfFailed(right->Get(CBstr(u"rightsGUID"), *rightsGuid.Out()), u"IADs::Get(rightsGUID) failed")))
        return hr;
    const CBstr text(rightsGuid.Get());
    VESK_LOG(formatWideText(u"Extended rights object guid set to: %s", text), 0);

    // This attribute holds the GUID as text, unlike objectGUID, which GetObjectGuid reads as
    // bytes. Text that does not parse fails the lookup and leaves the output blank.
    const std::optional<platform::Guid> parsed = platform::Guid::fromString(text.Value().value_or(QString()));
    if (!parsed) {
        VESK_LOG(u"UuidFromString() failed", RPC_S_INVALID_STRING_UUID);
        return E_FAIL;
    }
    *guid = *parsed;
    return hr;
}

// Needs the object bound by GetTestObject and fails without it. The output is written only on
// success.
HRESULT CVeskRights::GetObjectGuid(platform::Guid* guid)
{
    VESK_LOG(u"Entering CVeskRights::GetObjectGuid()", 0);
    if (!m_pADs || !guid)
        return E_FAIL;
    CVariant value;
    HRESULT hr = LogIfFailed(m_pADs->Get(CBstr(u"objectGUID"), *value.Out()), u"IADs::Get(objectGUID) failed");
    if (FAILED(hr))
        return hr;
    QByteArray bytes;
    // A GUID is 16 bytes. A shorter value is refused before it is parsed, and of a longer one only
    // the first 16 bytes are used.
    const std::optional<platform::Guid> parsed =
        octets(value.Get(), bytes) && bytes.size() >= 16 ? platform::Guid::fromBytes(bytes.left(16)) : std::nullopt;
    if (!parsed) {
        VESK_LOG(u"IADs::Get(objectGUID) failed", E_ADS_CANT_CONVERT_DATATYPE);
        return E_ADS_CANT_CONVERT_DATATYPE;
    }
    *guid = *parsed;
    return hr;
}

// --- grant ---

HRESULT CVeskRights::GrantRights(const CBstr& line, bool& granted)
{
    // Grants both rights to the account that runs the program. The flag turns true only after
    // SetInfo has succeeded, so a failure at an earlier step reports no grant.
    VESK_LOG(u"Entering CVeskRights::GrantRights()", 0);
    granted = false;
    Initialize();

    HRESULT hr = LogIfFailed(GetLoggedInUserSid(m_bstrUserSid), u"GetLoggedInUserSid() failed");
    if (FAILED(hr))
        return hr;
    VESK_LOG(formatWideText(u"GetLoggedInUserSid() returned user SID: %s", m_bstrUserSid), 0);

    m_bstrObjectName = line;
    // Tested before anything is bound, so an empty line costs no object lookup.
    if (m_bstrObjectName.Length() == 0) {
        VESK_LOG(u"Cannot check access for DN - empty string", E_INVALIDARG);
        return E_INVALIDARG;
    }
    if (m_bstrUserSid.Length() == 0) {
        VESK_LOG(u"Cannot check access for user SID - empty string", E_UNEXPECTED);
        return E_UNEXPECTED;
    }

    // The steps share one signature, so a single loop can run them and stop at the first failure.
    // Their order is fixed: the first binds m_pADs, the second turns away objects of other classes
    // before anything is changed, the third loads the descriptor, the fourth edits it and the
    // fifth puts it back into the object.
    struct Step {
        HRESULT (CVeskRights::*run)();
        const char16_t* failure;
    };
    static const Step steps[] = {
        {&CVeskRights::GetTestObject, u"GetTestObject() failed"},
        {&CVeskRights::ConfirmMailStore, u"ConfirmMailStore() failed"},
        {&CVeskRights::GetSDFromIADs, u"GetSDFromIADs() failed"},
        {&CVeskRights::UpdateSecurityDescriptor, u"UpdateSecurityDescriptor() failed"},
        {&CVeskRights::PutSDtoIADs, u"PutSDtoIADs() failed"},
    };
    for (const Step& step : steps) {
        if (FAILED(hr = LogIfFailed((this->*step.run)(), step.failure)))
            return hr;
    }
    // Until this call the change exists only in ADSI's local property cache; SetInfo sends it to
    // the directory. A failure in the steps above therefore leaves the stored object as it was.
    if (FAILED(hr = LogIfFailed(m_pADs->SetInfo(), u"IADs::SetInfo() failed")))
        return hr;
    granted = true;
    return hr;
}

// Gives the SID as text, the form in which it is later set as trustee and translated to an account
// name. The output is written only on success.
HRESULT CVeskRights::GetLoggedInUserSid(CBstr& sid)
{
    VESK_LOG(u"Entering CVeskRights::GetLoggedInUserSid()", 0);
    HANDLE_TOKEN token;
    if (FAILED(GetCallerToken(token)))
        return E_FAIL;
    const QString text = token->user().sid.toString();
    if (text.isEmpty()) {
        VESK_LOG(u"ConvertSidToStringSid() failed", ERROR_INVALID_HANDLE);
        return E_FAIL;
    }
    sid = CBstr(text);
    return S_OK;
}

// Keeps grants to mail stores. objectClass lists the object's class together with its parent
// classes, so the whole list is searched: with the values top and msExchMDB the second one
// matches. Case is ignored, as LDAP does for class names.
HRESULT CVeskRights::ConfirmMailStore()
{
    VESK_LOG(u"Entering CVeskRights::ConfirmMailStore()", 0);
    if (!m_pADs)
        return E_FAIL;
    CVariant classes;
    const HRESULT hr = LogIfFailed(m_pADs->Get(CBstr(u"objectClass"), *classes.Out()),
                                   u"IADs::Get(objectClass) failed");
    if (FAILED(hr))
        return hr;
    // Several values arrive as an array of variants. A single string has another type and is
    // refused.
    if (classes.vt() != (VT_ARRAY | VT_VARIANT)) {
        VESK_LOG(u"IADs::Get(objectClass) returned bad variant type", classes.vt());
        return E_FAIL;
    }
    CVariantArray list(classes.Get());
    for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
        const CBstr name(list[i]);
        // The value is tested first because a list element may have no text.
        if (name.Value() && name.Value()->compare(QLatin1String("MsExchMDB"), Qt::CaseInsensitive) == 0)
            return S_OK;
    }
    VESK_LOG(u"Object doesn't look like a mailstore", E_FAIL);
    return E_FAIL;
}

// Loads the descriptor twice over: m_varSD keeps the value that PutSDtoIADs will hand back, and
// m_pSD is an interface on the same object. Edits made through m_pSD therefore reach the directory
// by way of m_varSD, and the two must be replaced together.
HRESULT CVeskRights::GetSDFromIADs()
{
    VESK_LOG(u"Entering CVeskRights::GetSDFromIADs()", 0);
    m_pSD.Release();
    m_varSD.Clear();
    HRESULT hr = LogIfFailed(m_pADs->Get(CBstr(u"nTSecurityDescriptor"), *m_varSD.Out()),
                             u"IADs::Get(nTSecurityDescriptor) failed");
    if (FAILED(hr))
        return hr;
    if (!m_varSD.Get().isObject()) {
        VESK_LOG(u"IADs::Get(nTSecurityDescriptor) returned bad variant type", m_varSD.vt());
        return E_FAIL;
    }
    return LogIfFailed(QueryInterface(m_varSD.Get(), m_pSD),
                       u"IDispatch::QueryInterface(IID_IADsSecurityDescriptor) failed");
}

// Takes the access list out of the descriptor, adds one allow entry for each right and sets the
// list again. The list is kept in m_pDACL because the walks, the merge and the insertion work on
// that member.
HRESULT CVeskRights::UpdateSecurityDescriptor()
{
    VESK_LOG(u"Entering CVeskRights::UpdateSecurityDescriptor()", 0);
    if (!m_pSD)
        return E_INVALIDARG;

    CInterfacePtr<IDispatch> acl;
    HRESULT hr = LogIfFailed(m_pSD->get_DiscretionaryAcl(acl),
                             u"IADsSecurityDescriptor::get_DiscretionaryAcl() failed");
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = LogIfFailed(acl.QueryInterface(m_pDACL),
                                u"IDispatch::QueryInterface(IID_IADsAccessControlList) failed")))
        return hr;

    // m_pCandidateACE holds one entry at a time, so each right must be created and inserted before
    // the next one is created.
    if (FAILED(hr = LogIfFailed(CreateCandidateAce(m_guidSendAs, ADS_RIGHT_DS_CONTROL_ACCESS),
                                u"CreateCandidateAce(Send-As) failed")))
        return hr;
    if (FAILED(hr = LogIfFailed(InsertCandidateAce(), u"InsertCandidateAce(Send-As) failed")))
        return hr;
    if (FAILED(hr = LogIfFailed(CreateCandidateAce(m_guidReceiveAs, ADS_RIGHT_DS_CONTROL_ACCESS),
                                u"CreateCandidateAce(Receive-As) failed")))
        return hr;
    if (FAILED(hr = LogIfFailed(InsertCandidateAce(), u"InsertCandidateAce(Receive-As) failed")))
        return hr;

    CInterfacePtr<IDispatch> list;
    m_pDACL.QueryInterface(list);
    return LogIfFailed(m_pSD->put_DiscretionaryAcl(list), u"IADsSecurityDescriptor::put_DiscretionaryAcl() failed");
}

// Builds a fresh entry in m_pCandidateACE that allows one extended right to the user in
// m_bstrUserSid. On the grant path the two GUID members are filled only by the refresh in this
// method, so the text of rightsGuid must be taken after it; for the first line of a run the member
// passed in is still blank on entry.
HRESULT CVeskRights::CreateCandidateAce(const platform::Guid& rightsGuid, std::int32_t accessMask)
{
    VESK_LOG(u"Entering CVeskRights::CreateCandidateAce()", 0);
    m_pCandidateACE.Release();
    HRESULT hr = LogIfFailed(CreateAccessControlEntry(m_pCandidateACE),
                             u"CoCreateInstance(CLSID_AccessControlEntry) failed");
    if (FAILED(hr))
        return hr;
    // The GUID is read afresh; rightsGuid may be the member this refreshes.
    if (FAILED(hr = LogIfFailed(GetRelevantGuids(), u"GetRelevanGuids() failed")))
        return hr;

    if (FAILED(hr = LogIfFailed(m_pCandidateACE->put_AccessMask(accessMask),
                                u"IADsAccessControlEntry::put_AccessMask() failed")))
        return hr;
    // The object type of allow entry is the one that can name a single right. AceOverlaps and
    // MergeAllowAces compare against this value, so it has to be set before InsertCandidateAce
    // runs.
    if (FAILED(hr = LogIfFailed(m_pCandidateACE->put_AceType(ADS_ACETYPE_ACCESS_ALLOWED_OBJECT),
                                u"IADsAccessControlEntry::put_AceType() failed")))
        return hr;
    // Lets objects below this one inherit the entry.
    if (FAILED(hr = LogIfFailed(m_pCandidateACE->put_AceFlags(ADS_ACEFLAG_INHERIT_ACE),
                                u"IADsAccessControlEntry::put_AceFlags() failed")))
        return hr;
    // Says that the entry carries an object type. Without it the GUID set below would not count,
    // and control access would cover every extended right instead of one.
    if (FAILED(hr = LogIfFailed(m_pCandidateACE->put_Flags(ADS_FLAG_OBJECT_TYPE_PRESENT),
                                u"IADsAccessControlEntry::put_Flags() failed")))
        return hr;

    const QString guidText = rightsGuid.toString();
    if (guidText.isEmpty() || guidText.size() >= 260) {
        VESK_LOG(u"StringFromGUID2() failed", 0);
        return E_FAIL;
    }
    if (FAILED(hr = LogIfFailed(m_pCandidateACE->put_ObjectType(CBstr(guidText)),
                                u"IADsAccessControlEntry::put_ObjectType() failed")))
        return hr;
    // The trustee is set as SID text, while AceOverlaps compares existing entries by account name
    // and translates the SID for that.
    return LogIfFailed(m_pCandidateACE->put_Trustee(m_bstrUserSid), u"IADsAccessControlEntry::put_Trustee() failed");
}

// Puts the candidate into the list in three steps. The deny scan only reports, the merge moves the
// rights of matching allow entries into the candidate and removes those entries, and the candidate
// is added last so that it carries the merged rights. MergeAllowAces normally ends with S_FALSE,
// which is why only FAILED stops here.
HRESULT CVeskRights::InsertCandidateAce()
{
    VESK_LOG(u"Entering CVeskRights::InsertCandidateAce()", 0);
    HRESULT hr = LogIfFailed(FindConflictingDenyAce(), u"FindConflictingDenyAce() failed");
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = LogIfFailed(MergeAllowAces(), u"MergeAllowAces() failed")))
        return hr;
    CInterfacePtr<IDispatch> candidate;
    if (FAILED(hr = LogIfFailed(m_pCandidateACE.QueryInterface(candidate),
                                u"IADsAccessControlEntry::QueryInterface(IID_IDispatch) failed")))
        return hr;
    return LogIfFailed(m_pDACL->AddAce(candidate), u"IADsAccessControlList::AddAce() failed");
}

// Gives each walk its own enumerator over m_pDACL. The caller passes the text for the first
// failure so that the log shows which walk it came from.
HRESULT CVeskRights::OpenAceWalk(const char16_t* newEnumFailure, CInterfacePtr<IEnumVARIANT>& walk)
{
    CInterfacePtr<IUnknown> unknown;
    HRESULT hr = LogIfFailed(m_pDACL->get__NewEnum(unknown), newEnumFailure);
    if (FAILED(hr))
        return hr;
    return LogIfFailed(unknown.QueryInterface(walk), u"IUnknown::QueryInterface(IID_IEnumVARIANT) failed");
}

// Gives the next entry with S_OK, S_FALSE at the end of the list, or a failure code; callers must
// tell all three apart. The caller keeps the flag first across calls, starting at true. It changes
// only the log text, which separates a list that failed at once from one that failed later.
HRESULT CVeskRights::NextAce(const CInterfacePtr<IEnumVARIANT>& walk, bool& first,
                             CInterfacePtr<IADsAccessControlEntry>& ace)
{
    ace.Release();
    for (;;) {
        Variant element;
        std::uint32_t fetched = 0;
        const HRESULT hr = walk->Next(1, &element, &fetched);
        if (FAILED(hr)) {
            VESK_LOG(first ? u"IEnumVARIANT::Next() returned NO ACES"
                           : u"IEnumVARIANT::Next() returned no more aces - not an error",
                     hr);
            return hr;
        }
        first = false;
        if (fetched == 0)
            return S_FALSE;
        // Something other than an entry in the list is passed over; the walk goes on after it.
        if (!element.isObject()) {
            VESK_LOG(u"IEnumVARIANT::Next() bad variant type", element.vt());
            continue;
        }
        const HRESULT qi = QueryInterface(element, ace);
        if (FAILED(qi)) {
            VESK_LOG(u"IDispatch::QueryInterface(IID_IADsAccessControlEntry) failed", qi);
            return qi;
        }
        return S_OK;
    }
}

// Looks for a deny entry that affects the candidate and logs it. The result is S_OK with or
// without such an entry; only a property or list that cannot be read makes it fail and stops the
// grant.
HRESULT CVeskRights::FindConflictingDenyAce()
{
    VESK_LOG(u"Entering CVeskRights::FindConflictingDenyAce()", 0);
    CInterfacePtr<IEnumVARIANT> walk;
    HRESULT hr = OpenAceWalk(u"IADsAccessControlList::get__NewEnum() failed", walk);
    if (FAILED(hr))
        return hr;

    bool first = true;
    for (;;) {
        CInterfacePtr<IADsAccessControlEntry> ace;
        hr = NextAce(walk, first, ace);
        // S_FALSE, the end of the list, becomes S_OK here: a list without a conflict is a normal
        // outcome.
        if (hr != S_OK)
            return FAILED(hr) ? hr : S_OK;

        std::int32_t type = 0;
        if (FAILED(hr = LogIfFailed(ace->get_AceType(type), u"IADsAccessControlEntry::get_AceType() failed")))
            return hr;
        // Deny entries lead the list; the scan ends where they do.
        if (type != ADS_ACETYPE_ACCESS_DENIED && type != ADS_ACETYPE_ACCESS_DENIED_OBJECT)
            return S_OK;

        hr = AceOverlaps(ace);
        if (FAILED(hr))
            return hr;
        // AceOverlaps leaves the access masks out of its comparison, so an entry that passes here
        // still has to share a bit with the candidate below.
        if (hr != S_OK)
            continue;

        std::int32_t mask = 0;
        std::int32_t candidateMask = 0;
        if (FAILED(hr = LogIfFailed(ace->get_AccessMask(mask), u"IADsAccessControlEntry::get_AccessMask() failed")))
            return hr;
        if (FAILED(hr = LogIfFailed(m_pCandidateACE->get_AccessMask(candidateMask),
                                    u"IADsAccessControlEntry::get_AccessMask() failed")))
            return hr;
        // One shared bit is enough: a deny mask of 0x130 and the candidate's 0x100 have 0x100 in
        // common.
        if (mask & candidateMask) {
            // The allow entry is still added: a deny entry ahead of it keeps its effect.
            VESK_LOG(u"FindConflictingDenyAce() found a deny ACE for the same right and trustee", 0);
            return S_OK;
        }
    }
}

// Folds existing allow entries for the same user and right into the candidate, so that the list
// ends up with one entry in their place. The walk covers the whole list and collects bits from
// each match. Reaching the end gives S_FALSE, a success code.
HRESULT CVeskRights::MergeAllowAces()
{
    VESK_LOG(u"Entering CVeskRights::MergeAllowAces()", 0);
    CInterfacePtr<IEnumVARIANT> walk;
    HRESULT hr = OpenAceWalk(u"IADsSecurityDescriptor::get__NewEnum() failed", walk);
    if (FAILED(hr))
        return hr;

    std::int32_t candidateType = 0;
    if (FAILED(hr = LogIfFailed(m_pCandidateACE->get_AceType(candidateType),
                                u"IADsAccessControlEntry::get_AceType() failed")))
        return hr;

    bool first = true;
    for (;;) {
        CInterfacePtr<IADsAccessControlEntry> ace;
        hr = NextAce(walk, first, ace);
        if (hr != S_OK)
            return FAILED(hr) ? hr : S_FALSE;

        std::int32_t type = 0;
        if (FAILED(hr = LogIfFailed(ace->get_AceType(type), u"IADsAccessControlEntry::get_AceType() failed")))
            return hr;
        // Only allow entries of the candidate's own type are merged. The candidate is an object
        // entry, so plain allow entries stay in the list untouched.
        if (type != candidateType || (type != ADS_ACETYPE_ACCESS_ALLOWED && type != ADS_ACETYPE_ACCESS_ALLOWED_OBJECT))
            continue;

        hr = AceOverlaps(ace);
        if (FAILED(hr))
            return hr;
        // Another trustee, flags or object type: passed over, and the walk goes on.
        if (hr != S_OK)
            continue;

        std::int32_t mask = 0;
        std::int32_t candidateMask = 0;
        if (FAILED(hr = LogIfFailed(ace->get_AccessMask(mask), u"IADsAccessControlEntry::get_AccessMask() failed")))
            return hr;
        if (FAILED(hr = LogIfFailed(m_pCandidateACE->get_AccessMask(candidateMask),
                                    u"IADsAccessControlEntry::get_AccessMask() failed")))
            return hr;
        // The old bits are kept: an entry with 0x130 and a candidate with 0x100 give 0x130. This
        // comes before RemoveAce, so no entry leaves the list until its rights are in the
        // candidate.
        if (FAILED(hr = LogIfFailed(m_pCandidateACE->put_AccessMask(candidateMask | mask),
                                    u"IADsAccessControlEntry::put_AccessMask() failed")))
            return hr;
        CInterfacePtr<IDispatch> merged;
        if (FAILED(hr = LogIfFailed(ace.QueryInterface(merged),
                                    u"IADsAccessControlEntry::QueryInterface(IID_IDispatch) failed")))
            return hr;
        if (FAILED(hr = LogIfFailed(m_pDACL->RemoveAce(merged), u"IADsSecurityDescriptor::RemoveAce() failed")))
            return hr;
    }
}

// Compares an entry with m_pCandidateACE: S_OK for a match, S_FALSE for a difference, a failure
// code if a property cannot be read. Callers must compare with S_OK, since SUCCEEDED is true for
// both of the first two. The cheap local properties come first and the trustee last, because that
// needs a name translation by the domain controller.
HRESULT CVeskRights::AceOverlaps(const CInterfacePtr<IADsAccessControlEntry>& entry)
{
    VESK_LOG(u"Entering CVeskRights::AceOverlaps()", 0);
    if (!entry)
        return E_INVALIDARG;

    std::int32_t entryType = 0;
    std::int32_t candidateType = 0;
    // Each property is read of both entries; a failure of either ends the comparison, logged once.
    HRESULT hr = entry->get_AceType(entryType);
    if (SUCCEEDED(hr))
        hr = m_pCandidateACE->get_AceType(candidateType);
    if (FAILED(LogIfFailed(hr, u"IADsAccessControlEntry::get_AceType() failed")))
        return hr;
    const bool entryIsObject =
        entryType == ADS_ACETYPE_ACCESS_ALLOWED_OBJECT || entryType == ADS_ACETYPE_ACCESS_DENIED_OBJECT;
    const bool entryIsPlain = entryType == ADS_ACETYPE_ACCESS_ALLOWED || entryType == ADS_ACETYPE_ACCESS_DENIED;
    // A plain entry speaks for all rights in its mask and an object entry for one GUID, so a mixed
    // pair never counts as a match.
    if ((entryIsObject && candidateType == ADS_ACETYPE_ACCESS_ALLOWED) ||
        (entryIsPlain && candidateType == ADS_ACETYPE_ACCESS_ALLOWED_OBJECT))
        return S_FALSE;

    if (entryType == ADS_ACETYPE_ACCESS_ALLOWED_OBJECT) {
        std::int32_t entryFlags = 0;
        std::int32_t candidateFlags = 0;
        hr = entry->get_Flags(entryFlags);
        if (SUCCEEDED(hr))
            hr = m_pCandidateACE->get_Flags(candidateFlags);
        if (FAILED(LogIfFailed(hr, u"IADsAccessControlEntry::get_Flags() failed")))
            return hr;
        if (entryFlags != candidateFlags)
            return S_FALSE;
        // Testing the entry's flags is enough, as the candidate's were just found equal. With the
        // object types compared, a Receive-As entry does not match a Send-As candidate.
        if (entryFlags & ADS_FLAG_OBJECT_TYPE_PRESENT) {
            CBstr entryObjectType;
            CBstr candidateObjectType;
            hr = entry->get_ObjectType(entryObjectType);
            if (SUCCEEDED(hr))
                hr = m_pCandidateACE->get_ObjectType(candidateObjectType);
            if (FAILED(LogIfFailed(hr, u"IADsAccessControlEntry::get_ObjectType() failed")))
                return hr;
            // Case is ignored because the same GUID may be written with upper or lower case hex
            // digits.
            if (entryObjectType.Text().compare(candidateObjectType.Text(), Qt::CaseInsensitive) != 0)
                return S_FALSE;
        }
    }

    CBstr trustee;
    if (FAILED(hr = LogIfFailed(entry->get_Trustee(trustee), u"IADsAccessControlEntry::get_Trustee() failed")))
        return hr;
    CBstr userName;
    // This is where a failed BindDC shows: without a handle the translation fails and the grant
    // ends with its code.
    if (FAILED(hr = LogIfFailed(ConvertSidToNT4Name(m_bstrUserSid, userName), u"ConvertSidToNT4Name() failed")))
        return hr;
    return trustee.Text() == userName.Text() ? S_OK : S_FALSE;
}

// Translates one SID to the DOMAIN\account form. The output is written only on success.
HRESULT CVeskRights::ConvertSidToNT4Name(const CBstr& sid, CBstr& name)
{
    VESK_LOG(u"Entering CVeskRights::ConvertSidToNT4Name()", 0);
    if (!m_hDS)
        return E_INVALIDARG;
    DS_NAME_RESULT result;
    const DWORD error = DsCrackNames(m_hDS, 0, DS_SID_OR_SID_HISTORY_NAME, DS_NT4_ACCOUNT_NAME,
                                     {sid.Value().value_or(QString())}, result);
    // The call can succeed as a whole while the single name in it was not resolved, so the status
    // of the first item is tested as well as the error code.
    if (error == ERROR_SUCCESS && !result.empty() && result.front().status == DS_NAME_NO_ERROR) {
        name = CBstr(result.front().pName);
        return S_OK;
    }
    // Logs the call's own error if there is one, else the item's status, or 0 when the result list
    // was empty.
    VESK_LOG(u"DsCrackNames() failed", error != ERROR_SUCCESS ? error : (result.empty() ? 0 : result.front().status));
    return E_FAIL;
}

// Puts back the value that GetSDFromIADs kept, by now edited through m_pSD. GrantRights must still
// call SetInfo for the change to be stored.
HRESULT CVeskRights::PutSDtoIADs()
{
    VESK_LOG(u"Entering CVeskRights::PutSDtoIADs()", 0);
    return LogIfFailed(m_pADs->Put(CBstr(u"nTSecurityDescriptor"), m_varSD.Get()),
                       u"IADs::Put(nTSecurityDescriptor) failed");
}

} // namespace vesk
