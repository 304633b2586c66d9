#include "platform/directory/DirectorySettings.h"

#include "platform/registry/PlatformSettings.h"
#include "platform/secrets/SecretFile.h"

#include <QFileInfo>
#include <utility>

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
    const auto refuse = [](const QString& why) { return DirectoryStatus::failure(dircode::BadConfiguration, why); };
    if (!problem.isEmpty())
        return refuse(problem);
    if (server.trimmed().isEmpty())
        return refuse(QStringLiteral("no directory server is set: ") + settingName("Server") + QStringLiteral(" is missing"));
    if (bindMode == DirectoryBindMode::Simple) {
        if (tls == DirectoryTls::None)
            return refuse(QStringLiteral("a simple bind needs TLS: ") + settingName("TLS") +
                          QStringLiteral(" must be \"ldaps\" or \"starttls\""));
        if (bindUser.isEmpty())
            return refuse(QStringLiteral("a simple bind needs an account: ") + settingName("BindUser") +
                          QStringLiteral(" is missing"));
        if (passwordFile.isEmpty())
            return refuse(QStringLiteral("a simple bind needs a password file: ") + settingName("PasswordFile") +
                          QStringLiteral(" is missing"));
    }
    // Without it TLS would fail later with a message that says nothing of the file.
    if (tls != DirectoryTls::None && !caCertFile.isEmpty() && !QFileInfo(caCertFile).isFile())
        return refuse(settingName("CACertFile") + QStringLiteral(" names no file: ") + caCertFile);
    return DirectoryStatus::success();
}

QString DirectorySettings::settingName(const char* name)
{
    return platformSettingName(QString::fromLatin1(kDirectorySettingsSection), QString::fromLatin1(name));
}

DirectorySettings DirectorySettings::read(const Reader& reader)
{
    DirectorySettings s;
    // The first setting that cannot be used is the one reported.
    const auto note = [&](const QString& why) {
        if (s.problem.isEmpty())
            s.problem = why;
    };
    const auto unknownWord = [&](const char* name, const QString& word, const char* allowed) {
        note(settingName(name) + QStringLiteral(" is \"") + word + QStringLiteral("\"; it must be ") +
             QLatin1String(allowed));
    };
    s.server = reader.text(QStringLiteral("Server")).trimmed();
    s.port = int(reader.dword(QStringLiteral("Port")));
    s.gcPort = int(reader.dword(QStringLiteral("GCPort")));
    for (const auto& [name, port] : {std::pair{"Port", s.port}, std::pair{"GCPort", s.gcPort}})
        if (port < 0 || port > 65535)
            note(settingName(name) + QStringLiteral(" is out of range (0 to 65535)"));

    const QString mode = reader.text(QStringLiteral("BindMode")).trimmed().toLower();
    if (mode.isEmpty() || mode == QLatin1String("gssapi"))
        s.bindMode = DirectoryBindMode::Gssapi;
    else if (mode == QLatin1String("simple"))
        s.bindMode = DirectoryBindMode::Simple;
    else
        unknownWord("BindMode", mode, "\"gssapi\" or \"simple\"");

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
        unknownWord("TLS", tls, "\"starttls\", \"ldaps\" or \"none\"");

    s.caCertFile = reader.text(QStringLiteral("CACertFile"));
    s.bindUser = reader.text(QStringLiteral("BindUser")).trimmed();
    s.passwordFile = reader.text(QStringLiteral("PasswordFile"));
    const quint32 timeout = reader.dword(QStringLiteral("TimeoutSeconds"));
    if (timeout > 3600)
        note(settingName("TimeoutSeconds") + QStringLiteral(" is out of range (1 to 3600 seconds, 0 for 30)"));
    s.timeoutSeconds = timeout == 0 || timeout > 3600 ? 30 : int(timeout);
    return s;
}

DirectorySettings loadDirectorySettings()
{
    const QString section = QString::fromLatin1(kDirectorySettingsSection);
    DirectorySettings::Reader reader;
    // A value of the wrong type is reported ahead of what it would otherwise have caused.
    QString typeProblem;
    reader.text = [&](const QString& name) { return platformSettingText(section, name, &typeProblem); };
    reader.dword = [&](const QString& name) { return platformSettingDword(section, name, &typeProblem); };
    DirectorySettings s = DirectorySettings::read(reader);
    if (!typeProblem.isEmpty())
        s.problem = typeProblem;
    return s;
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
