#pragma once
// String tables (RT_STRING resources) of a PE image, read as plain bytes: the file is never loaded
// or run. Every offset and size in the file is checked against the bytes actually present, so a
// damaged or hostile file gives no table or missing texts, never a read past its end.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace platform {

class PeStringTable {
public:
    // Files larger than this are not taken for resource libraries.
    static constexpr qint64 maxFileSize = 64 * 1024 * 1024;

    // The table of the PE file at path; nullopt when it is not a regular, readable PE32 or PE32+ file.
    // An image without a usable resource directory gives an empty table.
    static std::optional<PeStringTable> load(const QString& path);
    static std::optional<PeStringTable> fromBytes(const QByteArray& bytes);

    // The text with this id, as the string resource holds it; nullopt when the id is out of range,
    // its block is absent or damaged, or the text is empty (the same answer LoadString gives).
    std::optional<QString> text(qint64 id) const;

    // Ids of the string blocks found (1..4096; block n holds the texts (n - 1) * 16 to n * 16 - 1).
    QList<quint16> blockIds() const;

private:
    struct Span {
        qsizetype offset = 0;
        qsizetype size = 0;
    };

    PeStringTable() = default;

    QByteArray bytes_;
    QHash<quint16, Span> blocks_;

    friend class PeImageReader;
};

} // namespace platform
