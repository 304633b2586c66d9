/*
 * Reads the directory connection settings, checks them and words what is wrong with them. read
 * takes raw values through the two callbacks of a Reader and does not fail: it keeps the first
 * trouble in problem and problemSettings. loadDirectorySettings supplies callbacks for the
 * platform settings and then puts troubles of the store itself in front. validate turns whatever
 * was noted into a BadConfiguration status, so it has to run before the values are relied on, and
 * explain makes the message from such a status. The password is not part of the settings;
 * readPasswordFile fetches it separately.
 */
#include "platform/directory/DirectorySettings.h"

#include "platform/registry/PlatformSettings.h"
#include "platform/registry/RegistryStore.h"
#include "platform/secrets/SecretFile.h"

#include <QFileInfo>

namespace platform {

int DirectorySettings::ldapPort() const
{
    // Zero means unset. StartTLS begins on the plain port and shares 389; only LDAPS has a port of
    // its own.
    if (port > 0)
        return port;
    return tls == DirectoryTls::Ldaps ? 636 : 389;
}

int DirectorySettings::globalCatalogPort() const
{
    if (gcPort > 0)
        return gcPort;
    // The same rule for the global catalog: 3269 for LDAPS, 3268 for plain and StartTLS.
    return tls == DirectoryTls::Ldaps ? 3269 : 3268;
}

namespace {

DirectoryStatus badSetting(const QString& why, const QStringList& settings)
{
    DirectoryStatus s = DirectoryStatus::failure(dircode::BadConfiguration, why);
    s.settings = settings;
    return s;
}

// "TLS", "BindUser and PasswordFile", "Server, Port and TimeoutSeconds".
QString listed(const QStringList& names)
{
    // Covers no name and one name, as last() below needs a list that is not empty.
    if (names.size() < 2)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

} // namespace

DirectoryStatus DirectorySettings::validate() const
{
    // A problem found while reading goes first: the fields may then hold fallback values, and the
    // checks below would judge those instead of what was configured.
    if (!problem.isEmpty())
        return badSetting(problem, problemSettings);
    if (server.trimmed().isEmpty())
        return badSetting(QStringLiteral("no directory server is set"), {QStringLiteral("Server")});
    // Only a simple bind sends a name and password of its own; GSSAPI works with Kerberos
    // credentials and needs none of these settings.
    if (bindMode == DirectoryBindMode::Simple) {
        if (tls == DirectoryTls::None)
            return badSetting(QStringLiteral("a simple bind needs TLS (\"ldaps\" or \"starttls\")"),
                              {QStringLiteral("TLS")});
        if (bindUser.isEmpty())
            return badSetting(QStringLiteral("no bind user is set"), {QStringLiteral("BindUser")});
        if (passwordFile.isEmpty())
            return badSetting(QStringLiteral("no password file is set"), {QStringLiteral("PasswordFile")});
    }
    // Without it TLS would fail later with a message that says nothing of the file.
    if (tls != DirectoryTls::None && !caCertFile.isEmpty() && !QFileInfo(caCertFile).isFile())
        return badSetting(QStringLiteral("the CA certificate file does not exist: ") + caCertFile,
                          {QStringLiteral("CACertFile")});
    return DirectoryStatus::success();
}

// With the text "Invalid setting.", the detail "no bind user is set", the setting BindUser and the
// origin "K in F", the result is "Invalid setting: no bind user is set (setting BindUser under K
// in F)". The origin appears only when the status names settings.
QString DirectorySettings::explain(const DirectoryStatus& status) const
{
    QString text = status.text;
    if (!status.detail.isEmpty()) {
        if (text.endsWith(u'.'))
            text.chop(1);
        text += QStringLiteral(": ") + status.detail;
    }
    if (!status.settings.isEmpty()) {
        text += (status.settings.size() == 1 ? QStringLiteral(" (setting ") : QStringLiteral(" (settings ")) +
                listed(status.settings);
        if (!origin.isEmpty())
            text += QStringLiteral(" under ") + origin;
        text += u')';
    }
    return text;
}

DirectorySettings DirectorySettings::read(const Reader& reader)
{
    DirectorySettings s;
    // The first setting that cannot be used is the one reported.
    const auto note = [&](const QString& why, const QStringList& settings) {
        if (s.problem.isEmpty()) {
            s.problem = why;
            s.problemSettings = settings;
        }
    };
    s.server = reader.text(QStringLiteral("Server")).trimmed();
    s.port = int(reader.dword(QStringLiteral("Port")));
    s.gcPort = int(reader.dword(QStringLiteral("GCPort")));
    // Both ports are checked before anything is noted, since note keeps only its first call: two
    // bad ports are then reported together as "Port and GCPort".
    QStringList badPorts;
    // A DWORD too large for int turns negative in the conversion, 0xFFFFFFFF into -1, so the test
    // below zero catches it.
    if (s.port < 0 || s.port > 65535)
        badPorts << QStringLiteral("Port");
    if (s.gcPort < 0 || s.gcPort > 65535)
        badPorts << QStringLiteral("GCPort");
    if (!badPorts.isEmpty())
        note(QStringLiteral("a port setting is out of range (0 to 65535)"), badPorts);

    // The mode has to be settled before TLS is read, because an unset TLS takes its default from
    // it.
    const QString mode = reader.text(QStringLiteral("BindMode")).trimmed().toLower();
    if (mode.isEmpty() || mode == QLatin1String("gssapi"))
        s.bindMode = DirectoryBindMode::Gssapi;
    else if (mode == QLatin1String("simple"))
        s.bindMode = DirectoryBindMode::Simple;
    else
        note(QStringLiteral("unknown BindMode setting \"%1\"").arg(mode), {QStringLiteral("BindMode")});

    // Unset TLS: GSSAPI seals the traffic itself (and the directory refuses it over TLS by default);
    // a simple bind always goes over TLS.
    const QString tls = reader.text(QStringLiteral("TLS")).trimmed().toLower();
    // With BindMode "simple" and no TLS or Port value this gives StartTls, and ldapPort() then
    // answers 389.
    if (tls.isEmpty())
        s.tls = s.bindMode == DirectoryBindMode::Gssapi ? DirectoryTls::None : DirectoryTls::StartTls;
    else if (tls == QLatin1String("starttls"))
        s.tls = DirectoryTls::StartTls;
    else if (tls == QLatin1String("ldaps"))
        s.tls = DirectoryTls::Ldaps;
    else if (tls == QLatin1String("none"))
        s.tls = DirectoryTls::None;
    else
        note(QStringLiteral("unknown TLS setting \"%1\"").arg(tls), {QStringLiteral("TLS")});

    s.caCertFile = reader.text(QStringLiteral("CACertFile"));
    s.bindUser = reader.text(QStringLiteral("BindUser")).trimmed();
    s.passwordFile = reader.text(QStringLiteral("PasswordFile"));
    const quint32 timeout = reader.dword(QStringLiteral("TimeoutSeconds"));
    if (timeout > 3600)
        note(QStringLiteral("the time-out is out of range (1 to 3600 seconds, 0 for 30)"), {QStringLiteral("TimeoutSeconds")});
    // The range is tested on the unsigned value, before the conversion to int. 0 gives 30, 45
    // stays 45, and 5000 is noted as a problem and gives 30.
    s.timeoutSeconds = timeout == 0 || timeout > 3600 ? 30 : int(timeout);
    return s;
}

DirectorySettings loadDirectorySettings()
{
    const QString section = QString::fromLatin1(kDirectorySettingsSection);
    DirectorySettings::Reader reader;
    // A value of the wrong type is reported ahead of what it would otherwise have caused; its text
    // names the setting and its key.
    QString typeProblem;
    // The callbacks hold references to section and typeProblem, so this reader must not be used
    // after the function returns.
    reader.text = [&](const QString& name) { return platformSettingText(section, name, &typeProblem); };
    reader.dword = [&](const QString& name) { return platformSettingDword(section, name, &typeProblem); };
    DirectorySettings s = DirectorySettings::read(reader);
    // problemSettings is emptied here and below so that explain does not add setting names that
    // are not to blame. It then leaves out the origin too, which is why the messages below name
    // the key and the store themselves.
    if (!typeProblem.isEmpty()) {
        s.problem = typeProblem;
        s.problemSettings.clear();
    }

    // Settings that cannot be read are named as such, not taken for settings left empty.
    RegistryStore& store = registry();
    const QString key = platformSettingsKey(section);
    const QString location = store.location();
    s.origin = location.isEmpty() ? key : key + QStringLiteral(" in ") + location;
    const QString where = location.isEmpty() ? QStringLiteral("the registry store") : location;
    // The widest cause wins: an unreadable store, then a missing or closed key, each replacing
    // what was noted before. With the store or key out of reach, read may have seen only empty
    // values and noted a mere consequence.
    if (const QString unreadable = store.unreadableReason(); !unreadable.isEmpty()) {
        s.problem = unreadable;
        s.problemSettings.clear();
    } else if (const RegStatus opened = store.openKey(key, KeyAccess::Read); opened == RegStatus::NotFound) {
        s.problem = where + QStringLiteral(" has no key ") + key;
        s.problemSettings.clear();
    } else if (opened != RegStatus::Ok) {
        s.problem = QStringLiteral("the key ") + key + QStringLiteral(" of ") + where +
                    (opened == RegStatus::AccessDenied ? QStringLiteral(" may not be read") : QStringLiteral(" cannot be read"));
        s.problemSettings.clear();
    }
    return s;
}

DirectoryResult<QByteArray> readPasswordFile(const QString& path)
{
    SecretFileResult read = readSecretFile(path);
    // Failures carry the name PasswordFile, so explain can point to the setting that leads to the
    // file. The secret is looked at only after ok() has held.
    if (!read.ok())
        return badSetting(read.error, {QStringLiteral("PasswordFile")});
    // An empty password would make the bind anonymous: never.
    if (read.secret->isEmpty())
        return badSetting(QStringLiteral("the password file is empty: ") + path, {QStringLiteral("PasswordFile")});
    return *read.secret;
}

} // namespace platform
