#pragma once
// Module RegistryAPI: the four registry helpers of Movarex. Every call opens its key, does its one
// job and is done; nothing is cached and nothing is logged.
#include <QString>
#include <QVariant>
#include <QtGlobal>

namespace mvx {

// Predefined root keys. Only the local machine hive is kept; any other root reads as a missing key.
using HKEY = quint32;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;

// Value types the helpers handle: text (QString), bytes (QByteArray), 32-bit number (qint32).
inline constexpr qint16 REG_SZ = 1;
inline constexpr qint16 REG_BINARY = 3;
inline constexpr qint16 REG_DWORD = 4;

// True when the key exists and may be read.
bool RegKeyExists(HKEY hKey, const QString& strKey);

// Creates the key with its missing parents. True when it existed already, false when created now.
// Throws AppError 1001 "Unable to create the registry key" when it cannot be created.
bool CreateRegKey(HKEY hKey, const QString& strKey);

// The stored value, or vDefault when the key cannot be read, the value is missing, is stored with
// another type than nValueType, or does not fit its buffer (1,024 characters of text including a
// terminating NUL, 4,096 bytes, 4 bytes). A text loses its last character only when that is a NUL.
// Throws AppError 1001 "Unsupported value type" for a type other than 1, 3 and 4 once the key is open.
QVariant GetRegValue(HKEY hKey, const QString& strKey, const QString& strValueName, qint16 nValueType,
                     const QVariant& vDefault);

// Writes the value when the key may be written; the key is not created. Text is stored with its
// terminating NUL. Fails silently: a missing or denied key, a failed write, another type, or a
// value that does not convert to the type writes nothing.
void SetRegValue(HKEY hKey, const QString& strKey, const QString& strValueName, qint16 nValueType,
                 const QVariant& vValue);

} // namespace mvx
