/*
 * Reads and writes a whole access-control list by walking its entries with Ace::parse and
 * Ace::appendTo. The walk stays inside the size given in the list's header, and each entry's own
 * size says where the next one starts. Reserved header fields and bytes after the last entry are
 * kept, so an unchanged list is written back as it was read.
 */
#include "platform/security/Acl.h"

#include "platform/security/ByteReader.h"

#include <algorithm>

namespace platform {

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

std::optional<Acl> Acl::parse(QByteArrayView bytes, qsizetype* used, QString* error)
{
    detail::ByteReader in(bytes);
    Acl acl;
    std::uint16_t size = 0;
    std::uint16_t count = 0;
    if (!in.u8(acl.revision) || !in.u8(acl.m_sbz1) || !in.u16(size) || !in.u16(count) || !in.u16(acl.m_sbz2)) {
        setError(error, QStringLiteral("ACL shorter than its 8-byte header"));
        return std::nullopt;
    }
    if (acl.revision != Revision && acl.revision != RevisionDs) {
        setError(error, QStringLiteral("ACL revision %1 is neither 2 nor 4").arg(acl.revision));
        return std::nullopt;
    }
    if (size < HeaderSize || size > bytes.size()) {
        setError(error, QStringLiteral("ACL size %1 does not fit the %2 bytes left").arg(size).arg(bytes.size()));
        return std::nullopt;
    }
    // Entries see only this slice, so an entry whose size passes the end of the list fails even if
    // the input has more bytes.
    const QByteArrayView body = bytes.sliced(HeaderSize, size - HeaderSize);
    qsizetype pos = 0;
    // The count comes from the input, so the reservation is capped by what the body can hold at 4
    // bytes or more per entry: a count of 65535 over a 40-byte body reserves 10.
    acl.aces.reserve(std::min<qsizetype>(count, body.size() / 4));
    for (int i = 0; i < count; ++i) {
        qsizetype aceSize = 0;
        QString aceError;
        // pos never passes the end, since Ace::parse accepts no size beyond the view it gets. A
        // count that is too high ends in an empty view and a header error.
        auto ace = Ace::parse(body.sliced(pos), &aceSize, &aceError);
        if (!ace) {
            setError(error, QStringLiteral("ACE %1 of %2: %3").arg(i + 1).arg(count).arg(aceError));
            return std::nullopt;
        }
        acl.aces.push_back(std::move(*ace));
        pos += aceSize;
    }
    acl.m_trailing = body.sliced(pos).toByteArray();
    if (used)
        *used = size;
    return acl;
}

qsizetype Acl::byteSize() const
{
    qsizetype size = HeaderSize + m_trailing.size();
    for (const auto& ace : aces)
        size += ace.byteSize();
    return size;
}

QByteArray Acl::toBytes(QString* error) const
{
    // Checked before anything is written, because the casts below would cut larger values. A
    // successful result has at least the 8 header bytes, so callers can take an empty array as
    // failure.
    const qsizetype size = byteSize();
    if (size > MaxSize || aces.size() > 0xFFFF) {
        setError(error, QStringLiteral("ACL of %1 bytes does not fit its size field").arg(size));
        return {};
    }
    QByteArray out;
    out.reserve(size);
    out.append(char(revision));
    out.append(char(m_sbz1));
    detail::appendU16(out, std::uint16_t(size));
    detail::appendU16(out, std::uint16_t(aces.size()));
    detail::appendU16(out, m_sbz2);
    for (const auto& ace : aces)
        ace.appendTo(out);
    out.append(m_trailing);
    return out;
}

} // namespace platform
