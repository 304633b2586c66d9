// Any bytes into the AVI reader: an error or a clip whose frames all have the clip's size.
#include "platform/avi/AviClip.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const platform::AviReadResult r = platform::readAvi(bytes);
    if (!r.ok()) {
        if (r.error.isEmpty())
            std::abort();
        return 0;
    }
    if (r.clip->frames.isEmpty() || r.clip->microSecPerFrame <= 0)
        std::abort();
    for (const QImage& f : r.clip->frames) {
        if (f.width() != r.clip->width || f.height() != r.clip->height)
            std::abort();
        volatile QRgb corner = f.pixel(f.width() - 1, f.height() - 1);
        (void)corner;
    }
    return 0;
}
