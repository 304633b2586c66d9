#pragma once
// Where the directory is and how to sign in to it.
//
// Kept in the registry store under "SOFTWARE\Movarex Platform\Directory":
//   Server          REG_SZ     host name or IP address of the domain controller (serverless paths go here)
//   Port            REG_DWORD  LDAP port; 0 or missing: 389, or 636 when TLS is "ldaps"
//   GCPort          REG_DWORD  global catalog port; 0 or missing: 3268, or 3269 when TLS is "ldaps"
//   TLS             REG_SZ     "starttls", "ldaps" or "none"; unset: "none" for GSSAPI (its own layer
//                              seals the traffic), "starttls" for a simple bind
//   CACertFile      REG_SZ     PEM file of the CA that signed the server's certificate
//   BindMode        REG_SZ     "gssapi" (default: the user's Kerberos ticket) or "simple"
//   BindUser        REG_SZ     simple bind: the account's DN or user principal name
//   PasswordFile    REG_SZ     simple bind: file holding the password, mode 0600 (no group or other bits)
//   TimeoutSeconds  REG_DWORD  connect, bind and per-answer time-out; 0 or missing: 30
// The password itself is never kept in the registry store, never logged and never passed on a command line.
// A simple bind is made only over TLS, and the server's certificate is always verified. GSSAPI asks for
// the service "ldap/<Server>" exactly as the setting spells it (no DNS canonicalisation); in clear it
// insists on a sealing SASL layer, over TLS it asks for none (the directory refuses one there).
#include "platform/directory/DirectoryStatus.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace platform {

enum class DirectoryTls { None, StartTls, Ldaps };
enum class DirectoryBindMode { Gssapi, Simple };

struct DirectorySettings {
    QString server;
    int port = 0;
    int gcPort = 0;
    DirectoryTls tls = DirectoryTls::StartTls;
    QString caCertFile;
    DirectoryBindMode bindMode = DirectoryBindMode::Gssapi;
    QString bindUser;
    QString passwordFile;
    int timeoutSeconds = 30;
    // The first setting that could not be used (an unknown word, a number out of range, a value of the
    // wrong type), or settings that could not be read at all; connecting then fails with it.
    // problemSettings names the settings at fault, when the problem does not name them itself.
    QString problem;
    QStringList problemSettings;
    // Where the settings were read from, for messages: "SOFTWARE\Movarex Platform\Directory in the
    // settings file /path".
    QString origin;

    int ldapPort() const;
    int globalCatalogPort() const;

    // Checks that a connection can be made with these settings: a server, a known mode, TLS for a
    // simple bind, a bind user and password file for it.
    DirectoryStatus validate() const;

    // A failure in words for a log: what went wrong and, when settings are at fault, which ones and
    // where they are kept.
    QString explain(const DirectoryStatus& status) const;

    // Reads the values above through a reader of text and number settings (the registry store in the
    // programs, a table in tests). Missing values give the defaults.
    struct Reader {
        std::function<QString(const QString& name)> text;
        std::function<quint32(const QString& name)> dword;
    };
    static DirectorySettings read(const Reader& reader);
};

// The registry section ("Directory") below the platform's settings key.
inline constexpr char kDirectorySettingsSection[] = "Directory";
// The settings as the registry store holds them now.
DirectorySettings loadDirectorySettings();

// The password of a simple bind: the file's first line (platform/secrets). Refused when the file is
// missing, not a regular file, open to group or others, or when the line is empty (an anonymous
// bind). The caller clears the buffer after the bind.
DirectoryResult<QByteArray> readPasswordFile(const QString& path);

} // namespace platform
