/*
 * Turns OpenLDAP results into the status values that the directory layer reports. One constant
 * table takes an LDAP number to a 32-bit code, the other takes such a code to its English text. An
 * LDAP result enters at fromLdap, which maps the number and passes it to failure, where the text
 * is looked up and the detail attached; a caller that already has a code starts at failure.
 * message then joins text and detail for display. The tables never change, so the calls need no
 * set order.
 */
#include "platform/directory/DirectoryStatus.h"

#include <ldap.h>

namespace platform {

namespace {

// Pairs an ldap.h number with the code reported for it. Two numbers may share a code:
// LDAP_SERVER_DOWN and LDAP_CONNECT_ERROR both become ServerDown, so the LDAP number can't be
// recovered from the code.
struct LdapCodeRow {
    int ldap;
    // Negative in each row but LDAP_SUCCESS, which makes DirectoryStatus::ok() false. This
    // includes the compare answers: LDAP_COMPARE_TRUE (6) becomes 0x80072026, so a compare has to
    // be judged by its code and not by ok().
    qint32 code;
};

// The one mapping of the header's table.
constexpr LdapCodeRow kLdapCodes[] = {
    {LDAP_SUCCESS, dircode::Ok},
    {LDAP_OPERATIONS_ERROR, dircode::OperationsError},
    {LDAP_PROTOCOL_ERROR, dircode::ProtocolError},
    {LDAP_TIMELIMIT_EXCEEDED, dircode::TimeLimitExceeded},
    {LDAP_SIZELIMIT_EXCEEDED, dircode::SizeLimitExceeded},
    {LDAP_COMPARE_FALSE, dircode::CompareFalse},
    {LDAP_COMPARE_TRUE, dircode::CompareTrue},
    {LDAP_AUTH_METHOD_NOT_SUPPORTED, dircode::AuthMethodNotSupported},
    {LDAP_STRONG_AUTH_REQUIRED, dircode::StrongAuthRequired},
    {LDAP_PARTIAL_RESULTS, dircode::MoreData},
    {LDAP_REFERRAL, dircode::Referral},
    {LDAP_ADMINLIMIT_EXCEEDED, dircode::AdminLimitExceeded},
    {LDAP_UNAVAILABLE_CRITICAL_EXTENSION, dircode::UnavailableCriticalExtension},
    {LDAP_CONFIDENTIALITY_REQUIRED, dircode::ConfidentialityRequired},
    {LDAP_NO_SUCH_ATTRIBUTE, dircode::NoAttributeOrValue},
    {LDAP_UNDEFINED_TYPE, dircode::AttributeTypeUndefined},
    {LDAP_INAPPROPRIATE_MATCHING, dircode::InappropriateMatching},
    {LDAP_CONSTRAINT_VIOLATION, dircode::ConstraintViolation},
    {LDAP_TYPE_OR_VALUE_EXISTS, dircode::AttributeOrValueExists},
    {LDAP_INVALID_SYNTAX, dircode::InvalidAttributeSyntax},
    {LDAP_NO_SUCH_OBJECT, dircode::NoSuchObject},
    {LDAP_ALIAS_PROBLEM, dircode::AliasProblem},
    {LDAP_INVALID_DN_SYNTAX, dircode::InvalidDnSyntax},
    {LDAP_IS_LEAF, dircode::IsLeaf},
    {LDAP_ALIAS_DEREF_PROBLEM, dircode::AliasDerefProblem},
    {LDAP_INAPPROPRIATE_AUTH, dircode::InappropriateAuth},
    {LDAP_INVALID_CREDENTIALS, dircode::LogonFailure},
    {LDAP_INSUFFICIENT_ACCESS, dircode::AccessDenied},
    {LDAP_BUSY, dircode::Busy},
    {LDAP_UNAVAILABLE, dircode::Unavailable},
    {LDAP_UNWILLING_TO_PERFORM, dircode::UnwillingToPerform},
    {LDAP_LOOP_DETECT, dircode::LoopDetect},
    {60 /* sortControlMissing */, dircode::SortControlMissing},
    {61 /* offsetRangeError */, dircode::OffsetRangeError},
    {LDAP_NAMING_VIOLATION, dircode::NamingViolation},
    {LDAP_OBJECT_CLASS_VIOLATION, dircode::ObjectClassViolation},
    {LDAP_NOT_ALLOWED_ON_NONLEAF, dircode::NotAllowedOnNonLeaf},
    {LDAP_NOT_ALLOWED_ON_RDN, dircode::NotAllowedOnRdn},
    {LDAP_ALREADY_EXISTS, dircode::AlreadyExists},
    {LDAP_NO_OBJECT_CLASS_MODS, dircode::NoObjectClassMods},
    {LDAP_RESULTS_TOO_LARGE, dircode::ObjectResultsTooLarge},
    {LDAP_AFFECTS_MULTIPLE_DSAS, dircode::AffectsMultipleDsas},
    {LDAP_OTHER, dircode::GenericError},
    {LDAP_SERVER_DOWN, dircode::ServerDown},
    {LDAP_LOCAL_ERROR, dircode::LocalError},
    {LDAP_ENCODING_ERROR, dircode::EncodingError},
    {LDAP_DECODING_ERROR, dircode::DecodingError},
    {LDAP_TIMEOUT, dircode::Timeout},
    {LDAP_AUTH_UNKNOWN, dircode::AuthUnknown},
    {LDAP_FILTER_ERROR, dircode::FilterUnknown},
    {LDAP_USER_CANCELLED, dircode::Cancelled},
    {LDAP_PARAM_ERROR, dircode::ParamError},
    {LDAP_NO_MEMORY, dircode::OutOfMemory},
    {LDAP_CONNECT_ERROR, dircode::ServerDown},
    {LDAP_NOT_SUPPORTED, dircode::NotSupported},
    {LDAP_CONTROL_NOT_FOUND, dircode::ControlNotFound},
    {LDAP_NO_RESULTS_RETURNED, dircode::NoResultsReturned},
    {LDAP_MORE_RESULTS_TO_RETURN, dircode::MoreData},
    {LDAP_CLIENT_LOOP, dircode::ClientLoop},
    {LDAP_REFERRAL_LIMIT_EXCEEDED, dircode::ReferralLimitExceeded},
};

// The key is the layer's own code and not the LDAP number, so codes with no LDAP result behind
// them, such as BadPathname, get their text the same way.
struct CodeTextRow {
    qint32 code;
    // Read as Latin-1 by directoryCodeText, so characters outside that set would come out garbled.
    const char* text;
};

// Holds a row for each constant in dircode. A new constant needs one too, or it is described as an
// unspecified error. LDAP results that share a code share its text: 9 and -15 both read "More data
// is available."
constexpr CodeTextRow kCodeTexts[] = {
    {dircode::Ok, "The operation completed successfully."},
    {dircode::Fail, "Unspecified error"},
    {dircode::InvalidArg, "The parameter is incorrect."},
    {dircode::OutOfMemory, "Not enough storage is available to complete this operation."},
    {dircode::AccessDenied, "Access is denied."},
    {dircode::LogonFailure, "Logon failure: unknown user name or bad password."},
    {dircode::Timeout, "This operation returned because the timeout period expired."},
    {dircode::Cancelled, "The operation was canceled by the user."},
    {dircode::MoreData, "More data is available."},
    {dircode::AlreadyExists, "The object already exists."},
    {dircode::BadConfiguration, "The directory settings are invalid."},
    {dircode::BadPathname, "An invalid directory pathname was passed."},
    {dircode::PropertyNotFound, "The directory property cannot be found in the cache."},
    {dircode::NoAttributeOrValue, "The specified directory service attribute or value does not exist."},
    {dircode::InvalidAttributeSyntax, "The attribute syntax specified to the directory service is invalid."},
    {dircode::AttributeTypeUndefined, "The attribute type specified to the directory service is not defined."},
    {dircode::AttributeOrValueExists, "The specified directory service attribute or value already exists."},
    {dircode::Busy, "The directory service is busy."},
    {dircode::Unavailable, "The directory service is unavailable."},
    {dircode::ObjectClassViolation,
     "The requested operation did not satisfy one or more constraints associated with the class of the object."},
    {dircode::NotAllowedOnNonLeaf, "The directory service can perform the requested operation only on a leaf object."},
    {dircode::NotAllowedOnRdn,
     "The directory service cannot perform the requested operation on the RDN attribute of an object."},
    {dircode::NoObjectClassMods, "The directory service detected an attempt to modify the object class of an object."},
    {dircode::OperationsError, "An operations error occurred."},
    {dircode::ProtocolError, "A protocol error occurred."},
    {dircode::TimeLimitExceeded, "The time limit for this request was exceeded."},
    {dircode::SizeLimitExceeded, "The size limit for this request was exceeded."},
    {dircode::AdminLimitExceeded, "The administrative limit for this request was exceeded."},
    {dircode::CompareFalse, "The compare response was false."},
    {dircode::CompareTrue, "The compare response was true."},
    {dircode::AuthMethodNotSupported, "The requested authentication method is not supported by the server."},
    {dircode::StrongAuthRequired, "A more secure authentication method is required for this server."},
    {dircode::InappropriateAuth, "Inappropriate authentication."},
    {dircode::AuthUnknown, "The authentication mechanism is unknown."},
    {dircode::Referral, "A referral was returned from the server."},
    {dircode::UnavailableCriticalExtension, "The server does not support the requested critical extension."},
    {dircode::ConfidentialityRequired, "This request requires a secure connection."},
    {dircode::InappropriateMatching, "Inappropriate matching."},
    {dircode::ConstraintViolation, "A constraint violation occurred."},
    {dircode::NoSuchObject, "There is no such object on the server."},
    {dircode::AliasProblem, "There is an alias problem."},
    {dircode::InvalidDnSyntax, "An invalid dn syntax has been specified."},
    {dircode::IsLeaf, "The object is a leaf object."},
    {dircode::AliasDerefProblem, "There is an alias dereferencing problem."},
    {dircode::UnwillingToPerform, "The server is unwilling to process the request."},
    {dircode::LoopDetect, "A loop has been detected."},
    {dircode::NamingViolation, "There is a naming violation."},
    {dircode::ObjectResultsTooLarge, "The result set is too large."},
    {dircode::AffectsMultipleDsas, "The operation affects multiple DSAs."},
    {dircode::ServerDown, "The server is not operational."},
    {dircode::LocalError, "A local error has occurred."},
    {dircode::EncodingError, "An encoding error has occurred."},
    {dircode::DecodingError, "A decoding error has occurred."},
    {dircode::FilterUnknown, "The search filter cannot be recognized."},
    {dircode::ParamError, "One or more parameters are illegal."},
    {dircode::NotSupported, "The specified method is not supported."},
    {dircode::NoResultsReturned, "No results were returned."},
    {dircode::ControlNotFound, "The specified control is not supported by the server."},
    {dircode::ClientLoop, "A client loop was detected."},
    {dircode::ReferralLimitExceeded, "The referral limit was exceeded."},
    {dircode::SortControlMissing, "The search requires a SORT control."},
    {dircode::OffsetRangeError, "The search results exceed the offset range specified."},
    {dircode::GenericError, "An unknown directory service error occurred."},
};

} // namespace

// Scans the table for the number and falls back on its sign when no row matches. 49
// (LDAP_INVALID_CREDENTIALS) finds LogonFailure, 0x8007052E; 123 has no row and gives
// GenericError, -99 gives Fail. 0 is caught by the LDAP_SUCCESS row; without that row it would
// fail the sign test and be reported as Fail.
qint32 directoryCodeFromLdap(int ldapResult)
{
    for (const auto& row : kLdapCodes) {
        if (row.ldap == ldapResult)
            return row.code;
    }
    // Unknown codes from the server are positive, the library's own are negative.
    return ldapResult > 0 ? dircode::GenericError : dircode::Fail;
}

// Fail has a row with the same words as the fallback, so the text alone does not tell a real Fail
// from a code that is absent from the table.
QString directoryCodeText(qint32 code)
{
    for (const auto& row : kCodeTexts) {
        if (row.code == code)
            return QString::fromLatin1(row.text);
    }
    return QStringLiteral("Unspecified error");
}

// Derives the text from the code, so the two agree in the status it returns. The code is taken as
// given: a value of 0 or more yields a status for which ok() is true. The settings list stays
// empty; a caller that knows which settings are at fault adds them afterwards.
DirectoryStatus DirectoryStatus::failure(qint32 code, QString detail)
{
    DirectoryStatus s;
    s.code = code;
    s.text = directoryCodeText(code);
    s.detail = std::move(detail);
    return s;
}

// Serves for success as well: LDAP_SUCCESS maps to Ok and the status passes ok(). It then carries
// the text "The operation completed successfully.", whereas DirectoryStatus::success() leaves the
// text empty. The LDAP number itself is not kept.
DirectoryStatus DirectoryStatus::fromLdap(int ldapResult, QString detail)
{
    return failure(directoryCodeFromLdap(ldapResult), std::move(detail));
}

// The fixed text keeps its full stop: "Access is denied." with the detail "read only" gives
// "Access is denied. (read only)". A default-constructed status has neither part, so its message
// is empty.
QString DirectoryStatus::message() const
{
    if (detail.isEmpty())
        return text;
    return text + QStringLiteral(" (") + detail + QLatin1Char(')');
}

} // namespace platform
