/*
 * Answers calls for finding and binding a domain controller, naming SIDs, reading an object's
 * descriptor and building the caller's token, by asking directoryBackend() and translating its
 * answers. Most calls return Win32 codes, for which backend HRESULTs are unwrapped;
 * OpenCallerToken returns an HRESULT. DsCrackNames needs a handle from DsBind, while the
 * descriptor and token calls stand alone.
 */
#include "rightscheck/adsi/DsApi.h"

#include "rightscheck/adsi/DirectoryBackend.h"

#include "platform/security/Sid.h"

namespace vesk {

// Unwraps codes that carry a Win32 error: 0x80070005 becomes 5. Others, such as 0x80005000, keep
// their full bits, and S_OK becomes 0.
DWORD Win32FromHResult(HRESULT hr)
{
    const auto bits = std::uint32_t(hr);
    if ((bits & 0xFFFF0000u) == 0x80070000u)
        return bits & 0xFFFFu;
    return bits;
}

namespace {

// The backend's reason for the failure it just reported.
void noteReason(QString* reason)
{
    // Has to run before the next backend call, since the backend explains its latest failure.
    if (reason)
        *reason = directoryBackend().FailureReason();
}

} // namespace

DWORD DsGetDcName(DOMAIN_CONTROLLER_INFO& info, QString* reason)
{
    QString name;
    if (FAILED(directoryBackend().DomainControllerName(name)) || name.isEmpty()) {
        noteReason(reason);
        return ERROR_NO_SUCH_DOMAIN;
    }
    info.DomainControllerName = name;
    return ERROR_SUCCESS;
}

DWORD DsBind(const QString& domainControllerName, HANDLE_DS& handle, QString* reason)
{
    handle.reset();
    if (domainControllerName.isEmpty())
        return ERROR_INVALID_PARAMETER_W32;
    if (const HRESULT hr = directoryBackend().ReachDomainController(domainControllerName); FAILED(hr)) {
        noteReason(reason);
        return Win32FromHResult(hr);
    }
    // The handle records the name and holds no open connection, so DsUnBind has nothing to close.
    handle = std::make_shared<DsBinding>(DsBinding{domainControllerName});
    return ERROR_SUCCESS;
}

void DsUnBind(HANDLE_DS& handle)
{
    handle.reset();
}

DWORD DsCrackNames(const HANDLE_DS& handle, int /*flags*/, DS_NAME_FORMAT offered, DS_NAME_FORMAT desired,
                   const QStringList& names, DS_NAME_RESULT& result)
{
    result.clear();
    if (!handle)
        return ERROR_INVALID_PARAMETER_W32;
    if (offered != DS_SID_OR_SID_HISTORY_NAME || desired != DS_NT4_ACCOUNT_NAME)
        return ERROR_NOT_SUPPORTED;
    for (const QString& text : names) {
        DS_NAME_RESULT_ITEM item;
        const std::optional<platform::Sid> sid = platform::Sid::fromString(text);
        // A SID that cannot be parsed or named marks its own item and the call still succeeds.
        // Results stay in step with names, one item for each, so callers must check the status per
        // item.
        if (!sid || FAILED(directoryBackend().AccountName(sid->toBytes(), item.pName)))
            item = DS_NAME_RESULT_ITEM{DS_NAME_ERROR_NOT_FOUND, QString()};
        result.push_back(item);
    }
    return ERROR_SUCCESS;
}

DWORD GetNamedSecurityInfo(const QString& objectName, int objectType, std::uint32_t securityInformation,
                           platform::SecurityDescriptor& descriptor)
{
    if (objectType != SE_DS_OBJECT_ALL || objectName.isEmpty())
        return ERROR_INVALID_PARAMETER_W32;
    // The directory gives owner, group and DACL; a SACL is never asked for.
    if (securityInformation & platform::SecurityInformation::Sacl)
        return ERROR_NOT_SUPPORTED;
    QByteArray bytes;
    if (const HRESULT hr = directoryBackend().ReadSecurityDescriptor(objectName, bytes); FAILED(hr))
        return Win32FromHResult(hr);
    std::optional<platform::SecurityDescriptor> parsed = platform::SecurityDescriptor::parse(bytes);
    if (!parsed)
        return 1338;   // ERROR_INVALID_SECURITY_DESCR
    // Reached once everything has succeeded; on failure the caller's descriptor is untouched.
    descriptor = std::move(*parsed);
    return ERROR_SUCCESS;
}

HRESULT OpenCallerToken(HANDLE_TOKEN& token, QString* reason)
{
    token.reset();
    QByteArray userBytes;
    QList<QByteArray> groupBytes;
    if (const HRESULT hr = directoryBackend().CallerIdentity(userBytes, groupBytes); FAILED(hr)) {
        noteReason(reason);
        return hr;
    }
    // The caller's own SID is required, whereas a group SID that does not parse is left out of the
    // token below.
    const std::optional<platform::Sid> user = platform::Sid::fromBytes(userBytes);
    if (!user)
        return E_FAIL;
    QList<platform::Sid> groups;
    for (const QByteArray& bytes : groupBytes) {
        if (const std::optional<platform::Sid> sid = platform::Sid::fromBytes(bytes))
            groups << *sid;
    }
    token = std::make_shared<platform::Token>(platform::Token::forIdentity(*user, groups));
    return S_OK;
}

} // namespace vesk
