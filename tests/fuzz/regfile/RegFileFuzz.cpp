// Any bytes must parse without a crash, and whatever was read must be written so that it reads
// back to the very same keys and values with nothing to complain about.
#include "platform/registry/RegFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const platform::RegFileContent first = platform::parseRegFile(bytes);
    const QByteArray written = platform::formatRegFile(first.root);
    const platform::RegFileContent again = platform::parseRegFile(written);
    if (!again.problems.isEmpty() || !(again.root == first.root) ||
        platform::formatRegFile(again.root) != written) {
        std::fprintf(stderr, "round trip differs:\n%s\n%s\n", written.constData(),
                     again.problems.join(QChar('\n')).toUtf8().constData());
        std::abort();
    }
    return 0;
}
