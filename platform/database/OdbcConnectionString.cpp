#include "platform/database/DataSource.h"
#include "platform/database/DbError.h"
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

QString braced(const QString& value)
{
    QString v = value;
    return u'{' + v.replace(u'}', QStringLiteral("}}")) + u'}';
}

bool hasKey(const QList<Attribute>& attributes, const QString& key)
{
    for (const Attribute& a : attributes)
        if (a.key.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

QString odbcConnectionString(const QString& configured, const QString& catalog, const QString& password)
{
    QList<Attribute> attributes = parseAttributes(configured);
    if (hasKey(attributes, QStringLiteral("PWD")) || hasKey(attributes, QStringLiteral("Password")))
        throw DbError(DbError::General,
                      QStringLiteral("The ODBC connection string must not hold a password; name a PasswordFile"));
    if (!catalog.isEmpty() && !hasKey(attributes, QStringLiteral("Database")))
        attributes.append({QStringLiteral("Database"), QStringLiteral("Database=") + braced(catalog)});
    if (!password.isEmpty())
        attributes.append({QStringLiteral("PWD"), QStringLiteral("PWD=") + braced(password)});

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
    return pieces.join(u';');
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
