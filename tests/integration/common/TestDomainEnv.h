#pragma once
// The running test domain controller as its env file describes it (written by
// scripts/testdomain/testdomain.sh start; see scripts/testdomain/README.md for the keys).
#include <QHash>
#include <QString>

namespace mvxtest {

struct TestDomainEnv {
    QString path;  // the env file read
    QString error; // why nothing was loaded; empty on success
    QHash<QString, QString> values;

    QString address;
    int ldapPort = 389;
    int ldapsPort = 636;
    int gcPort = 3268;
    int gcsPort = 3269;
    QString baseDn;
    QString configDn;
    QString schemaDn;
    QString realm;
    QString dnsDomain;
    QString netbiosDomain;
    QString domainSid;
    QString adminDn;
    QString adminUpn;
    QString adminPrincipal;
    QString adminPasswordFile;
    QString caCert;
    QString krb5Config;
    int bulkUsers = 0;
    QString bulkOuDn; // empty without bulk users

    bool loaded() const { return error.isEmpty() && !address.isEmpty(); }
    QString value(const QString& key) const { return values.value(key); }
    // The administrator's password, read from its file (empty when unreadable).
    QString adminPassword() const;

    // The file named by the environment variable MVX_TESTDOMAIN_ENV, else the build's own
    // (<build>/testdomain/env, which the samba_dc fixture writes).
    static QString defaultPath();
    static TestDomainEnv load(const QString& path);
    // Loaded once per test program from defaultPath().
    static const TestDomainEnv& get();
};

// KEY=VALUE lines; '#' starts a comment line; a value may stand in single quotes.
QHash<QString, QString> parseEnvText(const QByteArray& text);

} // namespace mvxtest
