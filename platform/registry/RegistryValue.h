#pragma once
// One registry value as Windows keeps it: a type number and the raw data bytes.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace platform {

// The value types the programs exchange; any other type number is kept as raw bytes.
enum RegType : quint32 {
    RegNone = 0,
    RegSz = 1,
    RegExpandSz = 2,
    RegBinary = 3,
    RegDword = 4,
};

struct RegistryValue {
    quint32 type = RegNone;
    QByteArray data;

    // REG_SZ data is UTF-16LE code units; Windows programs normally store a terminating NUL.
    static RegistryValue fromText(const QString& text, bool terminated = true);
    static RegistryValue fromDword(quint32 value);
    static RegistryValue fromBinary(const QByteArray& bytes);
    static RegistryValue raw(quint32 type, const QByteArray& bytes);

    // Number of UTF-16 code units in the data (a dangling odd byte counts as one).
    qsizetype codeUnitCount() const { return (data.size() + 1) / 2; }
    // The code units as text, all of them (a terminating NUL included); a dangling odd byte is left out.
    QString codeUnits() const;
    // The text a reader sees: the code units without the terminating NUL, when one is stored.
    QString text() const;
    // True when the data is code units that end in exactly one NUL, the last one.
    bool isTerminatedText() const;
    // Little-endian number of the first four bytes (shorter data is zero-extended).
    quint32 dword() const;

    bool operator==(const RegistryValue& other) const = default;
};

} // namespace platform
