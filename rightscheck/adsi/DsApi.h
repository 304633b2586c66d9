#pragma once
// The security and directory-service calls of the rights check, over the directory backend:
// finding and binding a domain controller, turning a SID into an account name, reading an
// object's descriptor by its name, and the caller's token. Results are Win32 error numbers.
#include "rightscheck/comvalues/HResult.h"

#include "platform/security/SecurityDescriptor.h"
#include "platform/security/Token.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace vesk {

using DWORD = std::uint32_t;

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_INVALID_PARAMETER_W32 = 87;
constexpr DWORD ERROR_NO_SUCH_DOMAIN = 1355;

// The Win32 number inside a result code of the Win32 facility, else the code's own bits.
DWORD Win32FromHResult(HRESULT hr);

struct DOMAIN_CONTROLLER_INFO {
    QString DomainControllerName;
};

// The calls below that can fail for a reason of the directory's put it in words into *reason, when
// given: which setting is at fault and where the settings are kept, or what the server did. The code
// alone cannot tell a password file of the wrong mode from an unknown TLS word.

// The domain controller of this computer's domain: the directory server of the settings.
DWORD DsGetDcName(DOMAIN_CONTROLLER_INFO& info, QString* reason = nullptr);

// A binding to one domain controller.
struct DsBinding {
    QString domainController;
};
using HANDLE_DS = std::shared_ptr<DsBinding>;

// Contacts the controller; the handle is set only when it answered.
DWORD DsBind(const QString& domainControllerName, HANDLE_DS& handle, QString* reason = nullptr);
void DsUnBind(HANDLE_DS& handle);

enum DS_NAME_FORMAT : int {
    DS_NT4_ACCOUNT_NAME = 2,
    DS_SID_OR_SID_HISTORY_NAME = 11,
};
constexpr DWORD DS_NAME_NO_ERROR = 0;
constexpr DWORD DS_NAME_ERROR_NOT_FOUND = 2;

struct DS_NAME_RESULT_ITEM {
    DWORD status = DS_NAME_NO_ERROR;
    QString pName;
};
using DS_NAME_RESULT = std::vector<DS_NAME_RESULT_ITEM>;

// Only the translation of SID texts to "DOMAIN\account" names is offered.
DWORD DsCrackNames(const HANDLE_DS& handle, int flags, DS_NAME_FORMAT offered, DS_NAME_FORMAT desired,
                   const QStringList& names, DS_NAME_RESULT& result);

constexpr int SE_DS_OBJECT_ALL = 9;

// The descriptor (owner, group and DACL) of the directory object with that DN.
DWORD GetNamedSecurityInfo(const QString& objectName, int objectType, std::uint32_t securityInformation,
                           platform::SecurityDescriptor& descriptor);

using HANDLE_TOKEN = std::shared_ptr<platform::Token>;

// The caller's token: the account the directory knows the caller as, with its groups and the
// groups every signed-in account has. The error is the directory's result code.
HRESULT OpenCallerToken(HANDLE_TOKEN& token, QString* reason = nullptr);

} // namespace vesk
