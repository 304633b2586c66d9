#pragma once
// Outcome of a directory call: a 32-bit HRESULT-style code (negative on failure) and its text.
//
// Every failure of the directory layer is reported with one of the codes below, so callers can
// log "Err.Number = ..." or "Error=[%08x]" the way the Windows directory interfaces did.
//
// LDAP result code / client error            -> code        meaning
// ------------------------------------------------------------------------------------------------
// LDAP_SUCCESS (0)                           -> 0x00000000  success
// LDAP_OPERATIONS_ERROR (1)                  -> 0x80072020  an operations error occurred
// LDAP_PROTOCOL_ERROR (2)                    -> 0x80072021  protocol error
// LDAP_TIMELIMIT_EXCEEDED (3)                -> 0x80072022  the time limit for this request was exceeded
// LDAP_SIZELIMIT_EXCEEDED (4)                -> 0x80072023  the size limit for this request was exceeded
// LDAP_COMPARE_FALSE (5)                     -> 0x80072025  the compare response was false
// LDAP_COMPARE_TRUE (6)                      -> 0x80072026  the compare response was true
// LDAP_AUTH_METHOD_NOT_SUPPORTED (7)         -> 0x80072027  the authentication method is not supported
// LDAP_STRONG_AUTH_REQUIRED (8)              -> 0x80072028  a more secure authentication method is required
// LDAP_PARTIAL_RESULTS (9)                   -> 0x800700EA  more data is available (a partial answer)
// LDAP_REFERRAL (10)                         -> 0x8007202B  a referral was returned from the server
// LDAP_ADMINLIMIT_EXCEEDED (11)              -> 0x80072024  the administrative limit for this request was exceeded
// LDAP_UNAVAILABLE_CRITICAL_EXTENSION (12)   -> 0x8007202C  the server does not support the requested critical extension
// LDAP_CONFIDENTIALITY_REQUIRED (13)         -> 0x8007202D  this request requires a secure connection
// LDAP_NO_SUCH_ATTRIBUTE (16)                -> 0x8007200A  the attribute or value does not exist
// LDAP_UNDEFINED_TYPE (17)                   -> 0x8007200C  the attribute type is not defined
// LDAP_INAPPROPRIATE_MATCHING (18)           -> 0x8007202E  inappropriate matching
// LDAP_CONSTRAINT_VIOLATION (19)             -> 0x8007202F  a constraint violation occurred
// LDAP_TYPE_OR_VALUE_EXISTS (20)             -> 0x8007200D  the attribute or value already exists
// LDAP_INVALID_SYNTAX (21)                   -> 0x8007200B  the attribute syntax is invalid
// LDAP_NO_SUCH_OBJECT (32)                   -> 0x80072030  there is no such object on the server
// LDAP_ALIAS_PROBLEM (33)                    -> 0x80072031  there is an alias problem
// LDAP_INVALID_DN_SYNTAX (34)                -> 0x80072032  an invalid dn syntax has been specified
// LDAP_IS_LEAF (35)                          -> 0x80072033  the object is a leaf object
// LDAP_ALIAS_DEREF_PROBLEM (36)              -> 0x80072034  there is an alias dereferencing problem
// LDAP_INAPPROPRIATE_AUTH (48)               -> 0x80072029  inappropriate authentication
// LDAP_INVALID_CREDENTIALS (49)              -> 0x8007052E  logon failure: unknown user name or bad password
// LDAP_INSUFFICIENT_ACCESS (50)              -> 0x80070005  access is denied
// LDAP_BUSY (51)                             -> 0x8007200E  the directory service is busy
// LDAP_UNAVAILABLE (52)                      -> 0x8007200F  the directory service is unavailable
// LDAP_UNWILLING_TO_PERFORM (53)             -> 0x80072035  the server is unwilling to process the request
// LDAP_LOOP_DETECT (54)                      -> 0x80072036  a loop has been detected
// LDAP_SORT_CONTROL_MISSING (60)             -> 0x80072045  the search requires a sort control
// LDAP_RANGE_ERROR (61)                      -> 0x80072046  the search results exceed the offset range specified
// LDAP_NAMING_VIOLATION (64)                 -> 0x80072037  a naming violation occurred
// LDAP_OBJECT_CLASS_VIOLATION (65)           -> 0x80072014  the operation violates the object's class
// LDAP_NOT_ALLOWED_ON_NONLEAF (66)           -> 0x80072015  the operation is allowed only on a leaf object
// LDAP_NOT_ALLOWED_ON_RDN (67)               -> 0x80072016  the operation is not allowed on the RDN attribute
// LDAP_ALREADY_EXISTS (68)                   -> 0x80071392  the object already exists
// LDAP_NO_OBJECT_CLASS_MODS (69)             -> 0x80072017  the object class cannot be modified
// LDAP_RESULTS_TOO_LARGE (70)                -> 0x80072038  the results returned are too large
// LDAP_AFFECTS_MULTIPLE_DSAS (71)            -> 0x80072039  the operation affects multiple DSAs
// LDAP_OTHER (80) and any other server code  -> 0x80072095  an unknown directory service error occurred
// LDAP_SERVER_DOWN (-1), LDAP_CONNECT_ERROR (-11)
//                                            -> 0x8007203A  the server is not operational
// LDAP_LOCAL_ERROR (-2)                      -> 0x8007203B  a local error has occurred
// LDAP_ENCODING_ERROR (-3)                   -> 0x8007203C  an encoding error has occurred
// LDAP_DECODING_ERROR (-4)                   -> 0x8007203D  a decoding error has occurred
// LDAP_TIMEOUT (-5)                          -> 0x800705B4  the timeout period expired
// LDAP_AUTH_UNKNOWN (-6)                     -> 0x8007202A  the authentication mechanism is unknown
// LDAP_FILTER_ERROR (-7)                     -> 0x8007203E  the search filter cannot be recognized
// LDAP_USER_CANCELLED (-8)                   -> 0x800704C7  the operation was canceled by the user
// LDAP_PARAM_ERROR (-9)                      -> 0x8007203F  a bad parameter was passed to a routine
// LDAP_NO_MEMORY (-10)                       -> 0x8007000E  not enough storage is available
// LDAP_NOT_SUPPORTED (-12)                   -> 0x80072040  the requested operation is not supported
// LDAP_CONTROL_NOT_FOUND (-13)               -> 0x80072042  the control was not found
// LDAP_NO_RESULTS_RETURNED (-14)             -> 0x80072041  no results were returned
// LDAP_MORE_RESULTS_TO_RETURN (-15)          -> 0x800700EA  more data is available
// LDAP_CLIENT_LOOP (-16)                     -> 0x80072043  a client loop was detected
// LDAP_REFERRAL_LIMIT_EXCEEDED (-17)         -> 0x80072044  the referral limit was exceeded
// any other client error                     -> 0x80004005  unspecified error
//
// Codes of the layer itself (no LDAP code behind them):
//   0x80005000  bad ADsPath                  0x8000500D  the property is not in the cache
//   0x80070057  invalid argument             0x8007064A  the directory settings are unusable
//                                                        (no server, unsafe or unreadable password file)
#include <QString>
#include <QStringList>

#include <utility>

namespace platform {

// The codes the layer reports, by name. Values are the 32-bit patterns above.
namespace dircode {
constexpr qint32 Ok = 0;
constexpr qint32 Fail = qint32(0x80004005u);
constexpr qint32 InvalidArg = qint32(0x80070057u);
constexpr qint32 OutOfMemory = qint32(0x8007000Eu);
constexpr qint32 AccessDenied = qint32(0x80070005u);
constexpr qint32 LogonFailure = qint32(0x8007052Eu);
constexpr qint32 Timeout = qint32(0x800705B4u);
constexpr qint32 Cancelled = qint32(0x800704C7u);
constexpr qint32 MoreData = qint32(0x800700EAu);
constexpr qint32 AlreadyExists = qint32(0x80071392u);
constexpr qint32 BadConfiguration = qint32(0x8007064Au);
constexpr qint32 BadPathname = qint32(0x80005000u);
constexpr qint32 PropertyNotFound = qint32(0x8000500Du);
constexpr qint32 NoAttributeOrValue = qint32(0x8007200Au);
constexpr qint32 InvalidAttributeSyntax = qint32(0x8007200Bu);
constexpr qint32 AttributeTypeUndefined = qint32(0x8007200Cu);
constexpr qint32 AttributeOrValueExists = qint32(0x8007200Du);
constexpr qint32 Busy = qint32(0x8007200Eu);
constexpr qint32 Unavailable = qint32(0x8007200Fu);
constexpr qint32 ObjectClassViolation = qint32(0x80072014u);
constexpr qint32 NotAllowedOnNonLeaf = qint32(0x80072015u);
constexpr qint32 NotAllowedOnRdn = qint32(0x80072016u);
constexpr qint32 NoObjectClassMods = qint32(0x80072017u);
constexpr qint32 OperationsError = qint32(0x80072020u);
constexpr qint32 ProtocolError = qint32(0x80072021u);
constexpr qint32 TimeLimitExceeded = qint32(0x80072022u);
constexpr qint32 SizeLimitExceeded = qint32(0x80072023u);
constexpr qint32 AdminLimitExceeded = qint32(0x80072024u);
constexpr qint32 CompareFalse = qint32(0x80072025u);
constexpr qint32 CompareTrue = qint32(0x80072026u);
constexpr qint32 AuthMethodNotSupported = qint32(0x80072027u);
constexpr qint32 StrongAuthRequired = qint32(0x80072028u);
constexpr qint32 InappropriateAuth = qint32(0x80072029u);
constexpr qint32 AuthUnknown = qint32(0x8007202Au);
constexpr qint32 Referral = qint32(0x8007202Bu);
constexpr qint32 UnavailableCriticalExtension = qint32(0x8007202Cu);
constexpr qint32 ConfidentialityRequired = qint32(0x8007202Du);
constexpr qint32 InappropriateMatching = qint32(0x8007202Eu);
constexpr qint32 ConstraintViolation = qint32(0x8007202Fu);
constexpr qint32 NoSuchObject = qint32(0x80072030u);
constexpr qint32 AliasProblem = qint32(0x80072031u);
constexpr qint32 InvalidDnSyntax = qint32(0x80072032u);
constexpr qint32 IsLeaf = qint32(0x80072033u);
constexpr qint32 AliasDerefProblem = qint32(0x80072034u);
constexpr qint32 UnwillingToPerform = qint32(0x80072035u);
constexpr qint32 LoopDetect = qint32(0x80072036u);
constexpr qint32 NamingViolation = qint32(0x80072037u);
constexpr qint32 ObjectResultsTooLarge = qint32(0x80072038u);
constexpr qint32 AffectsMultipleDsas = qint32(0x80072039u);
constexpr qint32 ServerDown = qint32(0x8007203Au);
constexpr qint32 LocalError = qint32(0x8007203Bu);
constexpr qint32 EncodingError = qint32(0x8007203Cu);
constexpr qint32 DecodingError = qint32(0x8007203Du);
constexpr qint32 FilterUnknown = qint32(0x8007203Eu);
constexpr qint32 ParamError = qint32(0x8007203Fu);
constexpr qint32 NotSupported = qint32(0x80072040u);
constexpr qint32 NoResultsReturned = qint32(0x80072041u);
constexpr qint32 ControlNotFound = qint32(0x80072042u);
constexpr qint32 ClientLoop = qint32(0x80072043u);
constexpr qint32 ReferralLimitExceeded = qint32(0x80072044u);
constexpr qint32 SortControlMissing = qint32(0x80072045u);
constexpr qint32 OffsetRangeError = qint32(0x80072046u);
constexpr qint32 GenericError = qint32(0x80072095u);
} // namespace dircode

// The code for an OpenLDAP result code or client error (ldap.h numbering), by the table above.
qint32 directoryCodeFromLdap(int ldapResult);
// The fixed description of a code of the table; "Unspecified error" for any other.
QString directoryCodeText(qint32 code);

struct DirectoryStatus {
    qint32 code = dircode::Ok;
    QString text;    // directoryCodeText(code), shown as the error's description
    QString detail;  // the server's or the library's own words, when it gave any (never a secret)
    QStringList settings;  // the directory settings that may be at fault ("PasswordFile"), when known

    bool ok() const { return code >= 0; }
    explicit operator bool() const { return ok(); }

    static DirectoryStatus success() { return {}; }
    static DirectoryStatus failure(qint32 code, QString detail = {});
    static DirectoryStatus fromLdap(int ldapResult, QString detail = {});
    // "text (detail)" when there is a detail, else the text.
    QString message() const;
};

template <class T>
struct DirectoryResult {
    DirectoryStatus status;
    T value{};

    DirectoryResult() = default;
    DirectoryResult(T v) : value(std::move(v)) {}
    DirectoryResult(DirectoryStatus s) : status(std::move(s)) {}

    bool ok() const { return status.ok(); }
    explicit operator bool() const { return ok(); }
    qint32 code() const { return status.code; }
};

} // namespace platform
