#include "platform/peresources/PeStringTable.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <vector>

namespace platform {
namespace {

constexpr quint32 rtString = 6;
constexpr quint32 highBit = 0x80000000u;
constexpr quint16 pe32Magic = 0x10b;
constexpr quint16 pe32PlusMagic = 0x20b;
constexpr int resourceDirectoryIndex = 2;
constexpr quint16 lastBlockId = 4096;  // (0xFFFF / 16) + 1

} // namespace

// Walks the headers and the three levels of the resource tree (type, name, language). Only those
// three levels are ever visited, so a tree whose offsets point back at itself cannot loop.
class PeImageReader {
public:
    explicit PeImageReader(const QByteArray& bytes) : data_(bytes) {}

    bool readHeaders()
    {
        if (u16(0) != std::optional<quint16>(0x5A4D))  // "MZ"
            return false;
        std::optional<quint32> lfanew = u32(0x3C);
        if (!lfanew || u32(*lfanew) != std::optional<quint32>(0x00004550))  // "PE\0\0"
            return false;
        const qint64 coff = qint64(*lfanew) + 4;
        std::optional<quint16> sectionCount = u16(coff + 2);
        std::optional<quint16> optionalSize = u16(coff + 16);
        const qint64 optional = coff + 20;
        std::optional<quint16> magic = u16(optional);
        if (!sectionCount || !optionalSize || !magic)
            return false;

        qint64 countOffset = 0;
        qint64 directories = 0;
        if (*magic == pe32Magic) {
            countOffset = 92;
            directories = 96;
        } else if (*magic == pe32PlusMagic) {
            countOffset = 108;
            directories = 112;
        } else {
            return false;
        }

        const qint64 sectionTable = optional + *optionalSize;
        for (qint64 i = 0; i < *sectionCount; ++i) {
            const qint64 at = sectionTable + i * 40;
            std::optional<quint32> virtualAddress = u32(at + 12);
            std::optional<quint32> rawSize = u32(at + 16);
            std::optional<quint32> rawPointer = u32(at + 20);
            if (!virtualAddress || !rawSize || !rawPointer)
                break;  // the table runs past the file: keep the sections read so far
            sections_.push_back({*virtualAddress, *rawSize, *rawPointer});
        }

        // The resource directory entry must lie inside the optional header the file declares.
        std::optional<quint32> directoryCount = u32(optional + countOffset);
        const qint64 entry = directories + resourceDirectoryIndex * 8;
        if (directoryCount && *directoryCount > resourceDirectoryIndex && entry + 8 <= *optionalSize) {
            if (std::optional<quint32> rva = u32(optional + entry))
                resourceRva_ = *rva;
        }
        return true;
    }

    void readStringBlocks(PeStringTable& table)
    {
        if (resourceRva_ == 0)
            return;
        std::optional<Region> root = regionAt(resourceRva_);
        if (!root)
            return;
        rootBegin_ = root->offset;
        rootEnd_ = root->offset + root->size;

        std::optional<qint64> names;
        forEachEntry(0, [&](quint32 id, quint32 target) {
            if (id == rtString && (target & highBit)) {
                names = target & ~highBit;
                return false;
            }
            return true;
        });
        if (!names)
            return;

        forEachEntry(*names, [&](quint32 id, quint32 target) {
            if (id >= 1 && id <= lastBlockId && (target & highBit) && !table.blocks_.contains(quint16(id))) {
                if (std::optional<PeStringTable::Span> span = firstLanguage(target & ~highBit))
                    table.blocks_.insert(quint16(id), *span);
            }
            return true;
        });
    }

private:
    struct Section {
        quint32 virtualAddress;
        quint32 rawSize;
        quint32 rawPointer;
    };
    struct Region {
        qint64 offset;
        qint64 size;
    };

    std::optional<quint16> u16(qint64 at) const
    {
        if (at < 0 || at + 2 > data_.size())
            return std::nullopt;
        const auto* p = reinterpret_cast<const uchar*>(data_.constData()) + at;
        return quint16(p[0] | (p[1] << 8));
    }

    std::optional<quint32> u32(qint64 at) const
    {
        if (at < 0 || at + 4 > data_.size())
            return std::nullopt;
        const auto* p = reinterpret_cast<const uchar*>(data_.constData()) + at;
        return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
    }

    // The file bytes behind an address of the image: from there to the end of its section's raw data
    // (or of the file, whichever comes first).
    std::optional<Region> regionAt(quint32 rva) const
    {
        for (const Section& s : sections_) {
            if (rva < s.virtualAddress)
                continue;
            const qint64 into = qint64(rva) - s.virtualAddress;
            if (into >= s.rawSize)
                continue;
            const qint64 offset = qint64(s.rawPointer) + into;
            const qint64 end = std::min<qint64>(qint64(s.rawPointer) + s.rawSize, data_.size());
            if (offset >= end)
                continue;
            return Region{offset, end - offset};
        }
        return std::nullopt;
    }

    // Calls visit(id, target) for each id entry of the directory at dirOffset (relative to the root),
    // until visit returns false. Named entries and entries past the section's end are passed over.
    template <typename Visit>
    void forEachEntry(qint64 dirOffset, Visit visit) const
    {
        const qint64 dir = rootBegin_ + dirOffset;
        if (dir + 16 > rootEnd_)
            return;
        std::optional<quint16> named = u16(dir + 12);
        std::optional<quint16> ids = u16(dir + 14);
        if (!named || !ids)
            return;
        const qint64 count = qint64(*named) + *ids;
        for (qint64 i = 0; i < count; ++i) {
            const qint64 at = dir + 16 + i * 8;
            if (at + 8 > rootEnd_)
                return;
            const quint32 name = *u32(at);
            const quint32 target = *u32(at + 4);
            if (name & highBit)
                continue;
            if (!visit(name, target))
                return;
        }
    }

    // The data of the first language entry of a block that points at readable bytes. A size that
    // runs past the section is cut to what is there, so the texts that fit can still be read.
    std::optional<PeStringTable::Span> firstLanguage(qint64 dirOffset) const
    {
        std::optional<PeStringTable::Span> found;
        forEachEntry(dirOffset, [&](quint32, quint32 target) {
            if (target & highBit)
                return true;
            const qint64 entry = rootBegin_ + target;
            if (entry + 16 > rootEnd_)
                return true;
            const quint32 dataRva = *u32(entry);
            const quint32 dataSize = *u32(entry + 4);
            std::optional<Region> region = regionAt(dataRva);
            if (!region || dataSize == 0)
                return true;
            found = PeStringTable::Span{qsizetype(region->offset), qsizetype(std::min<qint64>(dataSize, region->size))};
            return false;
        });
        return found;
    }

    const QByteArray& data_;
    std::vector<Section> sections_;
    quint32 resourceRva_ = 0;
    qint64 rootBegin_ = 0;
    qint64 rootEnd_ = 0;
};

std::optional<PeStringTable> PeStringTable::load(const QString& path)
{
    QFileInfo info(path);
    // Only regular files: a pipe or device under a library's name must not block or stream forever.
    if (!info.isFile() || info.size() > maxFileSize)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(maxFileSize + 1);
    if (bytes.size() > maxFileSize)
        return std::nullopt;
    return fromBytes(bytes);
}

std::optional<PeStringTable> PeStringTable::fromBytes(const QByteArray& bytes)
{
    PeStringTable table;
    table.bytes_ = bytes;
    PeImageReader reader(table.bytes_);
    if (!reader.readHeaders())
        return std::nullopt;
    reader.readStringBlocks(table);
    return table;
}

QList<quint16> PeStringTable::blockIds() const
{
    QList<quint16> ids = blocks_.keys();
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::optional<QString> PeStringTable::text(qint64 id) const
{
    if (id < 0 || id > 0xFFFF)
        return std::nullopt;
    auto it = blocks_.constFind(quint16(id / 16 + 1));
    if (it == blocks_.constEnd())
        return std::nullopt;

    const auto* block = reinterpret_cast<const uchar*>(bytes_.constData()) + it->offset;
    const qint64 size = it->size;
    const int index = int(id % 16);
    qint64 pos = 0;
    for (int i = 0;; ++i) {
        if (pos + 2 > size)
            return std::nullopt;
        const qint64 length = block[pos] | (block[pos + 1] << 8);
        pos += 2;
        if (pos + length * 2 > size)
            return std::nullopt;
        if (i == index) {
            if (length == 0)
                return std::nullopt;
            QString result(length, Qt::Uninitialized);
            QChar* out = result.data();
            for (qint64 k = 0; k < length; ++k)
                out[k] = QChar(char16_t(block[pos + 2 * k] | (block[pos + 2 * k + 1] << 8)));
            return result;
        }
        pos += length * 2;
    }
}

} // namespace platform
