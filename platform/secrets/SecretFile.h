#pragma once
// Passwords never stand in the registry store, a log or a command line: a setting names a file that
// only its owner may read, and the layers that log in read the first line of it here.
#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

struct SecretFileResult {
    std::optional<QByteArray> secret;  // the first line, without its line end; empty when unset
    QString error;                     // why there is none, without the secret
    bool ok() const { return secret.has_value(); }
};

// Reads the file without following a link, refuses anything but a regular file and any file that
// group or others may read or write (mode 0600 or 0400), and wipes its own buffers.
SecretFileResult readSecretFile(const QString& path);

} // namespace platform
