// Writes the status windows' animations, FILECOPY.AVI and DATASYNC.AVI, into the given folder.
#include "tools/avigen/Clips.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cstdio>

static bool writeClip(const QString& folder, const QString& name, const platform::AviWriteSpec& spec)
{
    // The whole clip is encoded in memory first, so a spec that cannot be encoded leaves an
    // existing file untouched.
    const platform::AviWriteResult avi = platform::writeAvi(spec);
    if (!avi.ok()) {
        std::fprintf(stderr, "avigen: %s: %s\n", qPrintable(name), qPrintable(avi.error));
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place only on commit; after a failed
    // write the old clip remains.
    QSaveFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(avi.bytes) != avi.bytes.size() || !file.commit()) {
        std::fprintf(stderr, "avigen: %s: %s\n", qPrintable(file.fileName()), qPrintable(file.errorString()));
        return false;
    }
    return true;
}

int main(int argc, char** argv)
{
    // Exit code 2 means wrong usage, 1 a failure while working.
    if (argc != 2) {
        std::fprintf(stderr, "usage: avigen <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "avigen: cannot create %s\n", argv[1]);
        return 1;
    }
    // The && skips the second clip when the first fails; a first clip already written stays.
    const bool ok = writeClip(folder, QStringLiteral("FILECOPY.AVI"), fileCopyClip()) &&
                    writeClip(folder, QStringLiteral("DATASYNC.AVI"), dataSyncClip());
    return ok ? 0 : 1;
}
