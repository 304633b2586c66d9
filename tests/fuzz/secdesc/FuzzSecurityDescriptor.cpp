// Security descriptors come from the directory: any bytes must either be refused or read back
// exactly, and what was read must survive a fresh layout and an access check.
#include "platform/security/AccessCheck.h"
#include "platform/security/SecurityDescriptor.h"

#include <cstdint>
#include <cstdlib>

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto sd = SecurityDescriptor::parse(bytes);
    if (!sd)
        return 0;
    if (sd->toBytes() != bytes)
        std::abort();
    const auto compact = SecurityDescriptor::parse(sd->toCompactBytes());
    if (!compact || !(*compact == *sd))
        std::abort();

    static const Token token = Token::forIdentity(*Sid::fromString(u"S-1-5-21-1-2-3-1104"),
                                                  {wellknown::builtinAdministrators()});
    static const std::vector<ObjectTypeEntry> list{
        {0, *Guid::fromString(u"{0B1E2C3D-0000-4000-8000-00AA00112233}")},
        {1, *Guid::fromString(u"ab721a54-1e2f-11d0-9819-00aa0040529b")},
        {1, *Guid::fromString(u"ab721a56-1e2f-11d0-9819-00aa0040529b")}};
    const auto result = accessCheckByType(*sd, std::nullopt, token, AccessRight::DsControlAccess, list);
    if (result.error == 0 && result.granted != (result.grantedAccess == AccessRight::DsControlAccess))
        std::abort();
    return 0;
}
