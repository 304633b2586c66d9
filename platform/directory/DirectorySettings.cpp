#include "platform/directory/DirectorySettings.h"

#include "platform/registry/PlatformSettings.h"
#include "platform/secrets/SecretFile.h"

namespace platform {

int DirectorySettings::ldapPort() const
{
    if (port > 0)
        return port;
    return tls == DirectoryTls::Ldaps ? 636 : 389;
}

int DirectorySettings::globalCatalogPort() const
{
    if (gcPort > 0)
        return gcPort;
    return tls == DirectoryTls::Ldaps ? 3269 : 3268;
}

DirectoryStatus DirectorySettings::validate() const
{
    if (!problem.isEmpty())
        return DirectoryStatus::failure(dircode::BadConfiguration, problem);
    if (server.trimmed().isEmpty())
        return DirectoryStatus::failure(dircode::BadConfiguration, QStringLiteral("no directory server is set"));
    if (bindMode == DirectoryBindMode::Simple) {
        if (tls == DirectoryTls::None)
            return DirectoryStatus::failure(dircode::BadConfiguration,
                                            QStringLiteral("a simple bind needs TLS (\"ldaps\" or \"starttls\")"));
        if (bindUser.isEmpty())
            return DirectoryStatus::failure(dircode::BadConfiguration, QStringLiteral("no bind user is set"));
        if (passwordFile.isEmpty())
            return DirectoryStatus::failure(dircode::BadConfiguration, QStringLiteral("no password file is set"));
    }
    return DirectoryStatus::success();
}

DirectorySettings DirectorySettings::read(const Reader& reader)
{
    DirectorySettings s;
    s.server = reader.text(QStringLiteral("Server")).trimmed();
    s.port = int(reader.dword(QStringLiteral("Port")));
    s.gcPort = int(reader.dword(QStringLiteral("GCPort")));
    if (s.port < 0 || s.port > 65535 || s.gcPort < 0 || s.gcPort > 65535)
        s.problem = QStringLiteral("a port setting is out of range");

    const QString mode = reader.text(QStringLiteral("BindMode")).trimmed().toLower();
    if (mode.isEmpty() || mode == QLatin1String("gssapi"))
        s.bindMode = DirectoryBindMode::Gssapi;
    else if (mode == QLatin1String("simple"))
        s.bindMode = DirectoryBindMode::Simple;
    else
        s.problem = QStringLiteral("unknown BindMode setting \"%1\"").arg(mode);

    // Unset TLS: GSSAPI seals the traffic itself (and the directory refuses it over TLS by default);
    // a simple bind always goes over TLS.
    const QString tls = reader.text(QStringLiteral("TLS")).trimmed().toLower();
    if (tls.isEmpty())
        s.tls = s.bindMode == DirectoryBindMode::Gssapi ? DirectoryTls::None : DirectoryTls::StartTls;
    else if (tls == QLatin1String("starttls"))
        s.tls = DirectoryTls::StartTls;
    else if (tls == QLatin1String("ldaps"))
        s.tls = DirectoryTls::Ldaps;
    else if (tls == QLatin1String("none"))
        s.tls = DirectoryTls::None;
    else
        s.problem = QStringLiteral("unknown TLS setting \"%1\"").arg(tls);

    s.caCertFile = reader.text(QStringLiteral("CACertFile"));
    s.bindUser = reader.text(QStringLiteral("BindUser")).trimmed();
    s.passwordFile = reader.text(QStringLiteral("PasswordFile"));
    const quint32 timeout = reader.dword(QStringLiteral("TimeoutSeconds"));
    s.timeoutSeconds = timeout == 0 || timeout > 3600 ? 30 : int(timeout);
    return s;
}

DirectorySettings loadDirectorySettings()
{
    const QString section = QString::fromLatin1(kDirectorySettingsSection);
    DirectorySettings::Reader reader;
    reader.text = [&](const QString& name) { return platformSettingText(section, name); };
    reader.dword = [&](const QString& name) { return platformSettingDword(section, name); };
    return DirectorySettings::read(reader);
}

DirectoryResult<QByteArray> readPasswordFile(const QString& path)
{
    SecretFileResult read = readSecretFile(path);
    if (!read.ok())
        return DirectoryStatus::failure(dircode::BadConfiguration, read.error);
    // An empty password would make the bind anonymous: never.
    if (read.secret->isEmpty())
        return DirectoryStatus::failure(dircode::BadConfiguration, QStringLiteral("the password file is empty: ") + path);
    return *read.secret;
}

} // namespace platform
