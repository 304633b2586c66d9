#pragma once
// Files named by a setting, a command line or the user are read only when they are regular files.
// Opening a FIFO for reading waits for a writer, and a device or a folder is no file to read, so the
// open itself must never block and the kind is checked on the descriptor that was opened.
#include <QFile>
#include <QString>

namespace platform {

// Opens the regular file at path read-only into file (closed first). Never blocks: a FIFO, a device,
// a socket or a folder is refused. On failure file stays closed and reason (when given) says why, in
// words for a message: the system's text for an open that failed, or what the path names instead.
bool openRegularFileForReading(QFile& file, const QString& path, QString* reason = nullptr);

} // namespace platform
