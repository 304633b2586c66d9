#include "platform/database/DataSource.h"
#include "platform/database/DbError.h"
#include "platform/database/OdbcDriverCatalog.h"
#include "platform/secrets/SecretFile.h"

#include <QFile>
#include <QStringList>

namespace platform {

namespace {

struct Attribute {
    QString key;
    QString text;  // the whole "key=value" piece as written
};

// Splits at ';' outside {braces}; "}}" inside braces is a literal '}'.
QList<Attribute> parseAttributes(const QString& s)
{
    QList<Attribute> out;
    QString piece;
    bool braced = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (braced) {
            piece += c;
            if (c == u'}') {
                if (i + 1 < s.size() && s.at(i + 1) == u'}')
                    piece += s.at(++i);
                else
                    braced = false;
            }
        } else if (c == u';') {
            if (!piece.trimmed().isEmpty())
                out.append({piece.section(u'=', 0, 0).trimmed(), piece.trimmed()});
            piece.clear();
        } else {
            if (c == u'{')
                braced = true;
            piece += c;
        }
    }
    if (!piece.trimmed().isEmpty())
        out.append({piece.section(u'=', 0, 0).trimmed(), piece.trimmed()});
    return out;
}

// The value braced as the driver reads it back; what names the value's setting in the refusal,
// which never shows the value.
QString braced(const QString& value, OdbcBraceRule rule, const QString& what)
{
    if (rule == OdbcBraceRule::FreeTds) {
        if (value.contains(QStringLiteral("};")))
            throw DbError(DbError::General, what + QStringLiteral(" holds \"};\", which the ODBC driver FreeTDS cannot "
                                                                  "be given in a connection string"));
        return u'{' + value + u'}';
    }
    QString v = value;
    return u'{' + v.replace(u'}', QStringLiteral("}}")) + u'}';
}

QString attributeValue(const QList<Attribute>& attributes, const QString& key)
{
    for (const Attribute& a : attributes)
        if (a.key.compare(key, Qt::CaseInsensitive) == 0) {
            QString value = a.text.section(u'=', 1).trimmed();
            if (value.startsWith(u'{') && value.endsWith(u'}'))
                value = value.mid(1, value.size() - 2).replace(QStringLiteral("}}"), QStringLiteral("}"));
            return value;
        }
    return QString();
}

bool hasKey(const QList<Attribute>& attributes, const QString& key)
{
    for (const Attribute& a : attributes)
        if (a.key.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

OdbcBraceRule odbcBraceRule(const QString& configured)
{
    const QList<Attribute> attributes = parseAttributes(configured);
    QString driver = attributeValue(attributes, QStringLiteral("DRIVER"));
    if (driver.isEmpty()) {
        const QString dsn = attributeValue(attributes, QStringLiteral("DSN"));
        // Qt's form of a DSN string: its name alone as the first piece.
        const QString name = !dsn.isEmpty() ? dsn
                             : !attributes.isEmpty() && !attributes.first().text.contains(u'=') ? attributes.first().text
                                                                                                 : QString();
        if (!name.isEmpty())
            driver = odbcDataSourceDriver(name);
    }
    const QString registered = odbcRegisteredDriverLibrary(driver);
    const QString library = registered.isEmpty() ? driver : registered;
    // Qt's own test for FreeTDS, by its library's name.
    return library.contains(QLatin1String("tdsodbc"), Qt::CaseInsensitive) ? OdbcBraceRule::FreeTds
                                                                             : OdbcBraceRule::Standard;
}

QString odbcConnectionString(const QString& configured, const QString& catalog, const QString& password,
                             OdbcBraceRule rule)
{
    QList<Attribute> attributes = parseAttributes(configured);
    if (hasKey(attributes, QStringLiteral("PWD")) || hasKey(attributes, QStringLiteral("Password")))
        throw DbError(DbError::General,
                      QStringLiteral("The ODBC connection string must not hold a password; name a PasswordFile"));
    if (!catalog.isEmpty() && !hasKey(attributes, QStringLiteral("Database")))
        attributes.append({QStringLiteral("Database"), QStringLiteral("Database=") + braced(catalog, rule, QStringLiteral("The catalog"))});
    if (!password.isEmpty())
        attributes.append({QStringLiteral("PWD"), QStringLiteral("PWD=") +
                                                         braced(password, rule,
                                                                QStringLiteral("The password of the setting PasswordFile"))});

    // Qt's driver takes a string without DRIVER= or SERVER= for a bare DSN name and puts "DSN=" in
    // front of it, so a DSN string is handed over as its name followed by the other attributes.
    const bool direct = hasKey(attributes, QStringLiteral("DRIVER")) || hasKey(attributes, QStringLiteral("SERVER"));
    QStringList pieces;
    QString dsn;
    for (const Attribute& a : attributes) {
        if (!direct && a.key.compare(QStringLiteral("DSN"), Qt::CaseInsensitive) == 0 && dsn.isEmpty())
            dsn = a.text.section(u'=', 1);
        else
            pieces << a.text;
    }
    if (!dsn.isEmpty())
        pieces.prepend(dsn);
    // FreeTDS finds the end of a braced value by the ';' after it: at the very end of the string it
    // keeps the closing brace (and whatever the caller counted past it) as part of the value.
    return pieces.join(u';') + (rule == OdbcBraceRule::FreeTds ? QStringLiteral(";") : QString());
}

QString readDatabasePasswordFile(const QString& path)
{
    SecretFileResult file = readSecretFile(path);
    if (!file.ok())
        throw DbError(DbError::General, file.error);
    QString password = QString::fromUtf8(*file.secret);
    file.secret->fill('\0');
    return password;
}

} // namespace platform
