/*
 * Reads, writes, creates and probes registry keys through the store that platform::registry()
 * returns, converting between QVariant and stored values. All four functions turn away roots other
 * than HKEY_LOCAL_MACHINE before they open or create a key, so the store receives strKey without
 * its root. Reading falls back to the caller's default and writing falls back to doing nothing,
 * while failed key creation throws.
 */
#include "support/registry/RegistryAPI.h"

#include "platform/registry/RegistryStore.h"
#include "support/common/AppError.h"

#include <cmath>
#include <limits>
#include <optional>

namespace mvx {
namespace {

// Both errors thrown here carry this number, so only the message tells them apart.
constexpr qint32 kErrorNumber = 1001;
constexpr qsizetype kTextBufferChars = 1024;
constexpr qsizetype kBinaryBufferBytes = 4096;
constexpr qsizetype kDwordBytes = 4;

bool isLocalMachine(HKEY hKey)
{
    return hKey == HKEY_LOCAL_MACHINE;
}

// A variant as a 32-bit number the way the Windows program converted it: a Boolean true is -1,
// fractions round to even, anything out of range converts to nothing.
std::optional<qint32> toInt32(const QVariant& value)
{
    const int type = value.metaType().id();
    if (type == QMetaType::Bool)
        return value.toBool() ? -1 : 0;
    // An invalid variant counts as zero, so SetRegValue stores a DWORD 0 for it instead of
    // skipping the write.
    if (!value.isValid())
        return 0;
    bool ok = false;
    double number = 0;
    if (type == QMetaType::Double || type == QMetaType::Float || type == QMetaType::QString) {
        // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. Text that is no number
        // leaves ok false and is turned away below.
        number = std::nearbyint(value.toDouble(&ok));
    } else {
        const qlonglong whole = value.toLongLong(&ok);
        // Compared while still an integer, because a double cannot hold every 64-bit whole number
        // exactly.
        if (ok && (whole < std::numeric_limits<qint32>::min() || whole > std::numeric_limits<qint32>::max()))
            return std::nullopt;
        number = double(whole);
    }
    // The range is tested after rounding: 2147483647.4 still fits, 2147483647.5 becomes 2147483648
    // and does not.
    if (!ok || !std::isfinite(number) || number < std::numeric_limits<qint32>::min() ||
        number > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(number);
}

// Booleans are spelled out here because QVariant's own conversion gives lower-case "true" and
// "false".
QString toText(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}

} // namespace

bool RegKeyExists(HKEY hKey, const QString& strKey)
{
    return isLocalMachine(hKey) &&
           platform::registry().openKey(strKey, platform::KeyAccess::Read) == platform::RegStatus::Ok;
}

bool CreateRegKey(HKEY hKey, const QString& strKey)
{
    bool existed = false;
    // A foreign root throws here, whereas the other three functions treat it as a missing key.
    if (!isLocalMachine(hKey) || platform::registry().createKey(strKey, &existed) != platform::RegStatus::Ok)
        throw AppError(kErrorNumber, QStringLiteral("Unable to create the registry key"));
    return existed;
}

QVariant GetRegValue(HKEY hKey, const QString& strKey, const QString& strValueName, qint16 nValueType,
                     const QVariant& vDefault)
{
    QVariant result = vDefault;
    platform::RegistryStore& store = platform::registry();
    if (!isLocalMachine(hKey) || store.openKey(strKey, platform::KeyAccess::Read) != platform::RegStatus::Ok)
        return result;
    // Tested after the key is opened, so type 7 on a missing key returns vDefault and throws only
    // when the key can be read.
    if (nValueType != REG_SZ && nValueType != REG_BINARY && nValueType != REG_DWORD)
        throw AppError(kErrorNumber, QStringLiteral("Unsupported value type"));

    platform::RegistryValue stored;
    if (store.readValue(strKey, strValueName, &stored) != platform::RegStatus::Ok)
        return result;
    // A value kept in another type is not reinterpreted in the layout asked for.
    if (stored.type != quint32(nValueType))
        return result;
    switch (nValueType) {
    case REG_SZ:
        // Exactly 1,024 code units still fit; 1,025 give vDefault, not a shortened text.
        if (stored.codeUnitCount() <= kTextBufferChars)
            result = stored.text();
        break;
    case REG_BINARY:
        if (stored.data.size() <= kBinaryBufferBytes)
            result = stored.data;
        break;
    case REG_DWORD:
        // The cast makes the number signed: 0xFFFFFFFF is returned as -1.
        if (stored.data.size() <= kDwordBytes)
            result = qint32(stored.dword());
        break;
    }
    return result;
}

void SetRegValue(HKEY hKey, const QString& strKey, const QString& strValueName, qint16 nValueType,
                 const QVariant& vValue)
{
    platform::RegistryStore& store = platform::registry();
    if (!isLocalMachine(hKey) || store.openKey(strKey, platform::KeyAccess::Write) != platform::RegStatus::Ok)
        return;
    platform::RegistryValue value;
    switch (nValueType) {
    case REG_SZ:
        value = platform::RegistryValue::fromText(toText(vValue));
        break;
    case REG_BINARY:
        // Only a QByteArray is accepted; a QString is not turned into bytes.
        if (vValue.metaType().id() != QMetaType::QByteArray)
            return;
        value = platform::RegistryValue::fromBinary(vValue.toByteArray());
        break;
    case REG_DWORD: {
        const auto number = toInt32(vValue);
        if (!number)
            return;
        value = platform::RegistryValue::fromDword(quint32(*number));
        break;
    }
    default:
        return;
    }
    store.writeValue(strKey, strValueName, value);
}

} // namespace mvx
