#pragma once
// An access-control list: header, entries in order, and whatever bytes its size covers past them.
#include "platform/security/Ace.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

class Acl {
public:
    static constexpr std::uint8_t Revision = 2;     // plain entries only
    static constexpr std::uint8_t RevisionDs = 4;   // may hold object entries
    static constexpr int HeaderSize = 8;
    static constexpr int MaxSize = 0xFFFF;

    std::uint8_t revision = RevisionDs;
    std::vector<Ace> aces;

    // Reads one ACL at the start of the bytes (which may run on past its AclSize).
    static std::optional<Acl> parse(QByteArrayView bytes, qsizetype* used = nullptr, QString* error = nullptr);

    qsizetype byteSize() const;
    // Empty when the list does not fit the 16-bit size field.
    QByteArray toBytes(QString* error = nullptr) const;

    bool operator==(const Acl& other) const = default;

private:
    std::uint8_t m_sbz1 = 0;
    std::uint16_t m_sbz2 = 0;
    QByteArray m_trailing;   // bytes between the last entry and AclSize
};

} // namespace platform
