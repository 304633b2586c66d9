#pragma once
// Opening a file that a setting or a command line names, for reading, without ever waiting on it.
//
// Opening a FIFO for reading blocks until a writer comes, and reading a device may never end, so a
// reader that checks what the file is only after open() can hang for ever. Here the open itself does
// not block (O_NONBLOCK), the open file is checked to be a regular file (the file checked is the file
// read), and only then is the descriptor made blocking again for the reads.
#include <QString>

class QFile;

namespace platform {

class RegularFile {
public:
    // Opens path read-only (close-on-exec). extraFlags are added to the open, e.g. O_NOFOLLOW.
    static RegularFile openForReading(const QString& path, int extraFlags = 0);

    RegularFile() = default;
    ~RegularFile();
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Hands the descriptor over; the caller closes it.
    int release();

    // Why it is not open: the open's errno, or 0 when the file opened but is not a regular file.
    int error() const { return error_; }
    bool missing() const;
    bool notRegular() const { return notRegular_; }
    // In words for a message: "No such file or directory", "it is a FIFO, not a regular file", ...
    QString errorText() const;

private:
    int fd_ = -1;
    int error_ = 0;
    bool notRegular_ = false;
    unsigned fileType_ = 0;  // S_IFMT bits of what was opened instead of a regular file
};

// Opens the QFile's own file name this way and hands the descriptor to it (closed with the QFile).
// False with the reason in *why when it cannot be had.
bool openRegularFileForReading(QFile& file, QString* why = nullptr);

} // namespace platform
