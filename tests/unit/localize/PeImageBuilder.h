#pragma once
// Builds small PE32 / PE32+ images with one resource section of string tables, and tells where its
// structures lie, so tests can damage exactly one field.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <array>

namespace test {

class PeImageBuilder {
public:
    enum class Format { Pe32, Pe32Plus };

    struct Layout {
        qsizetype peSignature = 0;
        qsizetype optionalHeader = 0;
        qsizetype rvaCount = 0;           // NumberOfRvaAndSizes
        qsizetype resourceDirectory = 0;  // data directory entry 2 (RVA, size)
        qsizetype sectionHeader = 0;
        qsizetype resourceRoot = 0;       // file offset of the root directory
        qsizetype nameDirectory = 0;      // the RT_STRING directory
        QList<qsizetype> languageDirectories;  // one per block, in block order
        QList<qsizetype> dataEntries;          // one per (block, language), in order
        QList<qsizetype> blockData;            // file offsets of the blocks' bytes, same order
        quint32 resourceRva = 0x1000;
    };

    explicit PeImageBuilder(Format format = Format::Pe32Plus) : format_(format) {}

    // Texts with ids in one block (id / 16) share one resource; each language is its own entry.
    PeImageBuilder& text(int id, const QString& text, quint16 language = 0x0407);

    QByteArray build(Layout* layout = nullptr) const;

private:
    Format format_;
    // block id -> language (in insertion order) -> 16 texts
    QMap<quint16, QList<QPair<quint16, std::array<QString, 16>>>> blocks_;
};

void putU16(QByteArray& bytes, qsizetype at, quint16 value);
void putU32(QByteArray& bytes, qsizetype at, quint32 value);

} // namespace test
