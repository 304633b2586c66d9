#pragma once
// A GUID in its 16-byte wire layout: Data1, Data2 and Data3 little-endian, Data4 as it stands.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <optional>

namespace platform {

class Guid {
public:
    Guid() = default;   // the null GUID
    explicit Guid(const std::array<std::uint8_t, 16>& bytes) : m_bytes(bytes) {}

    // Exactly 16 bytes.
    static std::optional<Guid> fromBytes(QByteArrayView bytes);
    // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" or the same without braces, hex digits in either case.
    static std::optional<Guid> fromString(QStringView text);

    const std::array<std::uint8_t, 16>& bytes() const { return m_bytes; }
    QByteArray toByteArray() const;
    bool isNull() const;

    std::uint32_t data1() const;
    std::uint16_t data2() const;
    std::uint16_t data3() const;

    // Braced, upper-case hex: "{6B29FC40-CA47-1067-B31D-00DD010662DA}".
    QString toString() const;
    // No braces, lower-case hex: the form rights objects and UUID text use.
    QString toUuidString() const;

    bool operator==(const Guid& other) const = default;

private:
    std::array<std::uint8_t, 16> m_bytes{};
};

size_t qHash(const Guid& guid, size_t seed = 0);

// The GUID's 16 bytes as 32 lower-case hex digits in byte order (no field swapping): the text
// that names an object by its objectGUID everywhere in the system.
QString guidToByteOrderHex(const Guid& guid);
// The reverse: exactly 32 hex digits, either case.
std::optional<Guid> guidFromByteOrderHex(QStringView text);

} // namespace platform
