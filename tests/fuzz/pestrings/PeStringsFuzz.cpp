// Any bytes as a language library: the reader must neither crash nor read outside them.
#include "platform/peresources/PeStringTable.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::optional<platform::PeStringTable> table = platform::PeStringTable::fromBytes(bytes);
    if (!table)
        return 0;
    qsizetype total = 0;
    for (quint16 block : table->blockIds()) {
        for (int i = 0; i < 16; ++i) {
            if (std::optional<QString> text = table->text((block - 1) * 16 + i))
                total += text->size();
        }
    }
    return total < 0;  // keeps the reads from being optimised away
}
