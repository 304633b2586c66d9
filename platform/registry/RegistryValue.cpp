/*
 * Converts between Qt strings or numbers and the little-endian bytes of a registry value, giving
 * the same bytes on a host of either byte order. The readers go by the data alone and do not look
 * at type, so a caller that cares must test it first.
 */
#include "platform/registry/RegistryValue.h"

#include <QtEndian>

namespace platform {

RegistryValue RegistryValue::fromText(const QString& text, bool terminated)
{
    RegistryValue value;
    value.type = RegSz;
    // "AB" takes 3 units, or 6 bytes, with the terminator and 4 bytes without it.
    const qsizetype units = text.size() + (terminated ? 1 : 0);
    value.data.resize(units * 2);
    auto* out = reinterpret_cast<uchar*>(value.data.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text.at(i).unicode(), out + 2 * i);
    if (terminated)
        qToLittleEndian<quint16>(0, out + 2 * text.size());
    return value;
}

RegistryValue RegistryValue::fromDword(quint32 number)
{
    RegistryValue value;
    value.type = RegDword;
    value.data.resize(4);
    qToLittleEndian<quint32>(number, value.data.data());
    return value;
}

RegistryValue RegistryValue::fromBinary(const QByteArray& bytes)
{
    return raw(RegBinary, bytes);
}

RegistryValue RegistryValue::raw(quint32 type, const QByteArray& bytes)
{
    RegistryValue value;
    value.type = type;
    value.data = bytes;
    return value;
}

QString RegistryValue::codeUnits() const
{
    QString text;
    const qsizetype units = data.size() / 2;
    text.resize(units);
    const auto* in = reinterpret_cast<const uchar*>(data.constData());
    for (qsizetype i = 0; i < units; ++i)
        text[i] = QChar(qFromLittleEndian<quint16>(in + 2 * i));
    return text;
}

QString RegistryValue::text() const
{
    QString units = codeUnits();
    // Only one NUL is removed, so data holding "A" and two NULs still gives a text ending in NUL.
    if (!units.isEmpty() && units.back() == QChar(0))
        units.chop(1);
    return units;
}

bool RegistryValue::isTerminatedText() const
{
    if (data.size() < 2 || data.size() % 2 != 0)
        return false;
    const QString units = codeUnits();
    // The first NUL must also be the last unit. "A", NUL, "B", NUL has its first at 1 and its last
    // unit at 3, so it fails; with no NUL, indexOf() gives -1, which cannot match.
    return units.indexOf(QChar(0)) == units.size() - 1;
}

quint32 RegistryValue::dword() const
{
    // The zeros fill in for missing bytes: the data 34 12 reads as 0x1234.
    uchar bytes[4] = {0, 0, 0, 0};
    for (qsizetype i = 0; i < qMin<qsizetype>(4, data.size()); ++i)
        bytes[i] = uchar(data.at(i));
    return qFromLittleEndian<quint32>(bytes);
}

} // namespace platform
