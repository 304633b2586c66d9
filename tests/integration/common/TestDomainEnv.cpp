/*
 * Reads the KEY=VALUE file that describes the test domain controller and turns it into a
 * TestDomainEnv for the tests. The path comes from the environment or else from the build's macro;
 * load() parses the file and fills the typed fields, and get() keeps one result for the whole
 * process. A failure is left in the error field and not thrown, so callers check loaded() before
 * they use the rest.
 */
#include "tests/integration/common/TestDomainEnv.h"

#include <QFile>

#ifndef MVX_TESTDOMAIN_ENV
#error "MVX_TESTDOMAIN_ENV must name the env file of the test domain"
#endif

namespace mvxtest {

QHash<QString, QString> parseEnvText(const QByteArray& text)
{
    QHash<QString, QString> values;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // indexOf gives -1 for a line without '=' and 0 for one with an empty key; both are
        // skipped, and blank lines with them.
        const qsizetype eq = line.indexOf(u'=');
        if (line.startsWith(u'#') || eq <= 0)
            continue;
        // Only the first '=' separates, so BASE_DN='DC=a,DC=b' gives the key BASE_DN and, once
        // unquoted, the value DC=a,DC=b.
        QString value = line.mid(eq + 1);
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.startsWith(u'\'') && value.endsWith(u'\''))
            value = value.mid(1, value.size() - 2);
        // A key that appears twice keeps its last value.
        values.insert(line.left(eq), value);
    }
    return values;
}

QString TestDomainEnv::defaultPath()
{
    const QString fromEnvironment = qEnvironmentVariable("MVX_TESTDOMAIN_ENV");
    // A variable that is set but empty counts as unset.
    return fromEnvironment.isEmpty() ? QStringLiteral(MVX_TESTDOMAIN_ENV) : fromEnvironment;
}

TestDomainEnv TestDomainEnv::load(const QString& path)
{
    TestDomainEnv d;
    d.path = path;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        d.error = QStringLiteral("cannot read the test domain's env file %1 (is the samba_dc fixture running?)")
                      .arg(path);
        return d;
    }
    d.values = parseEnvText(f.readAll());
    const auto text = [&](const char* key) { return d.values.value(QLatin1String(key)); };
    const auto number = [&](const char* key, int fallback) {
        bool ok = false;
        const int n = text(key).toInt(&ok);
        // A missing key reads as empty text, which toInt rejects, so absent and malformed numbers
        // both take the fallback.
        return ok ? n : fallback;
    };
    d.address = text("ADDRESS");
    d.ldapPort = number("LDAP_PORT", 389);
    d.ldapsPort = number("LDAPS_PORT", 636);
    d.gcPort = number("GC_PORT", 3268);
    d.gcsPort = number("GCS_PORT", 3269);
    d.baseDn = text("BASE_DN");
    d.configDn = text("CONFIG_DN");
    d.schemaDn = text("SCHEMA_DN");
    d.realm = text("REALM");
    d.dnsDomain = text("DNS_DOMAIN");
    d.netbiosDomain = text("NETBIOS_DOMAIN");
    d.domainSid = text("DOMAIN_SID");
    d.adminDn = text("ADMIN_DN");
    d.adminUpn = text("ADMIN_UPN");
    d.adminPrincipal = text("ADMIN_PRINCIPAL");
    d.adminPasswordFile = text("ADMIN_PASSWORD_FILE");
    d.caCert = text("CA_CERT");
    d.krb5Config = text("KRB5_CONFIG");
    d.bulkUsers = number("BULK_USERS", 0);
    d.bulkOuDn = text("BULK_OU_DN");
    if (d.address.isEmpty())
        d.error = QStringLiteral("the env file %1 names no ADDRESS").arg(path);
    return d;
}

const TestDomainEnv& TestDomainEnv::get()
{
    // Loaded on the first call; later changes to the file or the variable are not seen.
    static const TestDomainEnv domain = load(defaultPath());
    return domain;
}

QString TestDomainEnv::adminPassword() const
{
    QFile f(adminPasswordFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace mvxtest
