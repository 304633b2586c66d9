/*
 * Assembles a small PE image in memory from texts grouped into string blocks. text() files each
 * text under its block and language, and build() turns that map into a resource section and then
 * wraps headers around it. The section grows in a buffer of its own, so positions inside it are
 * relative to its start; a parent's entries are filled in once the child's position is known. The
 * Layout handed back has sectionStart added, which makes its positions file offsets.
 */
#include "PeImageBuilder.h"

namespace test {

// Writes little-endian over bytes that must already exist; callers append zeros first and then
// fill them in.
void putU16(QByteArray& bytes, qsizetype at, quint16 value)
{
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
}

void putU32(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// The id splits into a block number and one of 16 slots: id 1000 gives block 1000 / 16 + 1 = 63
// and slot 1000 % 16 = 8.
PeImageBuilder& PeImageBuilder::text(int id, const QString& value, quint16 language)
{
    auto& languages = blocks_[quint16(id / 16 + 1)];
    for (auto& entry : languages) {
        if (entry.first == language) {
            // The same id and language given twice keeps the later text.
            entry.second[id % 16] = value;
            return *this;
        }
    }
    std::array<QString, 16> texts;
    texts[id % 16] = value;
    // Appending keeps the languages in the order of the calls, and build() writes them in that
    // order. The other 15 slots stay empty.
    languages.append({language, texts});
    return *this;
}

QByteArray PeImageBuilder::build(Layout* out) const
{
    Layout l;
    const bool plus = format_ == Format::Pe32Plus;
    // Both sizes end with 16 data directories of 8 bytes: 112 + 128 = 240 and 96 + 128 = 224.
    const quint16 optionalSize = plus ? 240 : 224;
    const qsizetype lfanew = 0x40;
    l.peSignature = lfanew;
    l.optionalHeader = lfanew + 4 + 20;
    l.rvaCount = l.optionalHeader + (plus ? 108 : 92);
    l.resourceDirectory = l.optionalHeader + (plus ? 112 : 96) + 2 * 8;
    l.sectionHeader = l.optionalHeader + optionalSize;
    const qsizetype sectionStart = 0x200;
    l.resourceRoot = sectionStart;

    // Resource section: root (one entry), the RT_STRING directory, one language directory per block,
    // the data entries, then the blocks' bytes.
    QByteArray rsrc;
    // Appends a zeroed directory header of 16 bytes with room for its entries, 8 bytes each. It
    // returns an offset, which stays valid when the buffer grows and moves.
    auto directory = [&rsrc](int idEntries) {
        const qsizetype at = rsrc.size();
        rsrc.append(16 + 8 * idEntries, '\0');
        putU16(rsrc, at + 14, quint16(idEntries));
        return at;
    };
    const qsizetype root = directory(1);
    const qsizetype names = directory(int(blocks_.size()));
    putU32(rsrc, root + 16, 6);
    // The high bit marks a subdirectory; the remaining bits are its offset from the section start.
    putU32(rsrc, root + 20, 0x80000000u | quint32(names));

    QList<qsizetype> langDirs;
    int index = 0;
    for (auto it = blocks_.cbegin(); it != blocks_.cend(); ++it, ++index) {
        const qsizetype dir = directory(int(it.value().size()));
        langDirs.append(dir);
        putU32(rsrc, names + 16 + 8 * index, it.key());
        putU32(rsrc, names + 20 + 8 * index, 0x80000000u | quint32(dir));
    }
    QList<qsizetype> entries;
    index = 0;
    for (auto it = blocks_.cbegin(); it != blocks_.cend(); ++it, ++index) {
        for (int k = 0; k < it.value().size(); ++k) {
            const qsizetype entry = rsrc.size();
            rsrc.append(16, '\0');
            entries.append(entry);
            putU32(rsrc, langDirs[index] + 16 + 8 * k, it.value()[k].first);
            // Without the high bit the offset leads to a data entry, not to another directory.
            putU32(rsrc, langDirs[index] + 20 + 8 * k, quint32(entry));
        }
    }
    QList<qsizetype> data;
    int entryIndex = 0;
    for (auto it = blocks_.cbegin(); it != blocks_.cend(); ++it) {
        for (const auto& language : it.value()) {
            const qsizetype at = rsrc.size();
            for (const QString& s : language.second) {
                rsrc.append(2, '\0');
                // Each text is a count of UTF-16 units and then the units, with no terminator.
                // Empty slots still need their zero count, since a slot is found only by stepping
                // over those before it.
                putU16(rsrc, rsrc.size() - 2, quint16(s.size()));
                for (QChar c : s) {
                    rsrc.append(2, '\0');
                    putU16(rsrc, rsrc.size() - 2, c.unicode());
                }
            }
            // This loop visits blocks and languages in the same order as the one that made the
            // entries, so a running index pairs them.
            const qsizetype entry = entries[entryIndex++];
            // Unlike the directory offsets, a data entry holds an address in the loaded image,
            // hence the added section RVA.
            putU32(rsrc, entry, quint32(l.resourceRva + at));
            putU32(rsrc, entry + 4, quint32(rsrc.size() - at));
            data.append(at);
        }
    }
    const quint32 rsrcSize = quint32(rsrc.size());
    // Rounds up to a multiple of 0x200: 0x201 becomes 0x400, and 0x200 stays. rsrcSize was taken
    // before the padding.
    const qsizetype rawSize = (rsrc.size() + 0x1FF) & ~qsizetype(0x1FF);
    rsrc.append(rawSize - rsrc.size(), '\0');

    QByteArray image(sectionStart, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    putU32(image, 0x3C, quint32(lfanew));
    image.replace(lfanew, 4, QByteArray("PE\0\0", 4));
    putU16(image, lfanew + 4, plus ? 0x8664 : 0x014C);  // machine
    putU16(image, lfanew + 6, 1);                       // sections
    putU16(image, lfanew + 20, optionalSize);
    putU16(image, lfanew + 22, 0x2102);  // executable, DLL
    putU16(image, l.optionalHeader, plus ? 0x20B : 0x10B);
    putU32(image, l.optionalHeader + 56, 0x2000);  // SizeOfImage
    putU32(image, l.optionalHeader + 60, quint32(sectionStart));  // SizeOfHeaders
    putU32(image, l.rvaCount, 16);
    putU32(image, l.resourceDirectory, l.resourceRva);
    putU32(image, l.resourceDirectory + 4, rsrcSize);
    image.replace(l.sectionHeader, 8, QByteArray(".rsrc\0\0\0", 8));
    putU32(image, l.sectionHeader + 8, rsrcSize);
    putU32(image, l.sectionHeader + 12, l.resourceRva);
    putU32(image, l.sectionHeader + 16, quint32(rawSize));
    putU32(image, l.sectionHeader + 20, quint32(sectionStart));
    putU32(image, l.sectionHeader + 36, 0x40000040u);  // initialised data, readable
    image.append(rsrc);

    l.nameDirectory = sectionStart + names;
    for (qsizetype d : langDirs)
        l.languageDirectories.append(sectionStart + d);
    for (qsizetype e : entries)
        l.dataEntries.append(sectionStart + e);
    for (qsizetype d : data)
        l.blockData.append(sectionStart + d);
    if (out)
        *out = l;
    return image;
}

} // namespace test
