/*
 * Converts directory paths between their text form and the parts an AdsPath holds. parse() takes
 * off the provider prefix, splits the rest at the first unescaped slash into server and object,
 * and then reads the object as rootDSE, a GUID binding or a DN. The DN is stored without the
 * path's own slash escapes, and toString() puts them back, so code that talks to the server uses
 * dn() while code that passes paths around uses toString(). The static makers and withDn() store
 * the DN they are given without checking it.
 */
#include "platform/directory/AdsPath.h"

#include "platform/directory/DirectoryText.h"

namespace platform {

namespace {

const QLatin1String kLdapPrefix("LDAP://");
const QLatin1String kGcPrefix("GC://");

bool isHostChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_');
}

bool isHexText(const QString& text)
{
    for (QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

// "host", "host:port", "[v6]" or "[v6]:port".
bool parseServer(const QString& text, QString& host, int& port)
{
    QString rest = text;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        // Covers a missing bracket (-1) and the empty "[]", whose closing bracket is at index 1.
        if (close < 2)
            return false;
        host = rest.mid(1, close - 1);
        for (QChar c : host) {
            if (!(isHexText(QString(c)) || c == QLatin1Char(':') || c == QLatin1Char('.')))
                return false;
        }
        rest = rest.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':')))
            return false;
    } else {
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        host = colon < 0 ? rest : rest.left(colon);
        // The colon stays at the front of rest, as in the bracket branch, so the port code below
        // serves both: "dc1:389" leaves ":389".
        rest = colon < 0 ? QString() : rest.mid(colon);
        if (host.isEmpty())
            return false;
        for (QChar c : host) {
            if (!isHostChar(c))
                return false;
        }
    }
    port = 0;
    if (!rest.isEmpty()) {
        bool ok = false;
        const QString digits = rest.mid(1);
        port = digits.toInt(&ok);
        // toInt() would also take a sign or leading blanks, so the first character must be a
        // digit: ":+389" is refused, and so is a bare ":".
        if (!ok || digits.isEmpty() || !digits.at(0).isDigit() || port < 1 || port > 65535)
            return false;
    }
    return true;
}

// Splits at the first '/' that is not escaped; returns -1 when there is none.
qsizetype firstUnescapedSlash(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Steps over the escaped character, so the slash of "\/" is not taken for the separator.
        if (text.at(i) == QLatin1Char('\\'))
            ++i;
        else if (text.at(i) == QLatin1Char('/'))
            return i;
    }
    return -1;
}

// "\/" of the path becomes '/'; every other escape belongs to the DN and stays.
bool pathDnToDn(const QString& text, QString& dn)
{
    dn.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\')) {
            if (i + 1 >= text.size())
                return false;
            // Taking both characters at once keeps pairs together: "CN=a\/b\,c" becomes
            // "CN=a/b\,c", and in "\\" the second backslash does not start a new escape.
            const QChar next = text.at(++i);
            if (next != QLatin1Char('/'))
                dn += c;
            dn += next;
            continue;
        }
        if (c == QLatin1Char('/'))
            return false;
        dn += c;
    }
    return true;
}

// Checks the shape only: at least one part, and each with an attribute name before its '='.
// Whether the attribute or the object exists is left to the server.
bool isWellFormedDn(const QString& dn)
{
    const QStringList rdns = splitDn(dn);
    if (rdns.isEmpty())
        return false;
    for (const QString& rdn : rdns) {
        const qsizetype eq = rdn.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return false;
    }
    return true;
}

// The reverse of pathDnToDn: "CN=a/b" becomes "CN=a\/b". Pairs that are already escaped are copied
// whole, so a slash after a backslash does not get a second one.
QString dnToPathDn(const QString& dn)
{
    QString out;
    out.reserve(dn.size());
    for (qsizetype i = 0; i < dn.size(); ++i) {
        const QChar c = dn.at(i);
        if (c == QLatin1Char('\\') && i + 1 < dn.size()) {
            out += c;
            out += dn.at(++i);
            continue;
        }
        if (c == QLatin1Char('/'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

} // namespace

AdsPath AdsPath::ldap(const QString& dn, const QString& host, int port)
{
    AdsPath p;
    p.host_ = host;
    p.port_ = port;
    return p.withDn(dn);
}

AdsPath AdsPath::globalCatalog(const QString& dn, const QString& host, int port)
{
    AdsPath p = ldap(dn, host, port);
    p.provider_ = Provider::GlobalCatalog;
    return p;
}

AdsPath AdsPath::rootDse(const QString& host, int port)
{
    AdsPath p;
    p.host_ = host;
    p.port_ = port;
    p.rootDse_ = true;
    return p;
}

std::optional<AdsPath> AdsPath::parse(const QString& text)
{
    AdsPath p;
    QString rest;
    if (text.startsWith(kLdapPrefix, Qt::CaseInsensitive)) {
        rest = text.mid(kLdapPrefix.size());
    } else if (text.startsWith(kGcPrefix, Qt::CaseInsensitive)) {
        p.provider_ = Provider::GlobalCatalog;
        rest = text.mid(kGcPrefix.size());
    } else {
        return std::nullopt;
    }
    if (rest.isEmpty())
        return p;

    QString server;
    QString object;
    const qsizetype slash = firstUnescapedSlash(rest);
    if (slash >= 0) {
        server = rest.left(slash);
        object = rest.mid(slash + 1);
    } else if (rest.compare(QLatin1String("rootDSE"), Qt::CaseInsensitive) == 0 || rest.startsWith(QLatin1Char('<')) ||
               rest.contains(QLatin1Char('='))) {
        object = rest;
    } else {
        server = rest;
    }
    if ((slash >= 0 || !server.isEmpty()) && !parseServer(server, p.host_, p.port_))
        return std::nullopt;

    if (object.isEmpty())
        return p;
    if (object.compare(QLatin1String("rootDSE"), Qt::CaseInsensitive) == 0) {
        p.rootDse_ = true;
        return p;
    }
    if (object.startsWith(QLatin1String("<GUID="), Qt::CaseInsensitive) && object.endsWith(QLatin1Char('>'))) {
        // Cuts the 6 characters of "<GUID=" and the closing '>', 7 in all.
        const QString guid = object.mid(6, object.size() - 7);
        QString digits = guid;
        digits.remove(QLatin1Char('-'));
        // Accepts 32 bare digits or 36 characters with four hyphens; where the hyphens stand is
        // not checked.
        if (digits.size() != 32 || !isHexText(digits) || (guid.size() != 32 && guid.size() != 36))
            return std::nullopt;
        p.guid_ = guid;
        p.dn_ = QStringLiteral("<GUID=") + guid + QLatin1Char('>');
        return p;
    }
    QString dn;
    if (!pathDnToDn(object, dn) || !isWellFormedDn(dn))
        return std::nullopt;
    p.dn_ = dn;
    return p;
}

QString AdsPath::toString() const
{
    QString out = provider_ == Provider::GlobalCatalog ? QString(kGcPrefix) : QString(kLdapPrefix);
    QString object;
    if (rootDse_)
        object = QStringLiteral("rootDSE");
    else if (isGuidBinding())
        object = dn_;
    else
        object = dnToPathDn(dn_);
    if (hasServer()) {
        // A colon in the host means an IPv6 address, which needs its brackets back or its last
        // group would read as a port.
        out += host_.contains(QLatin1Char(':')) ? QLatin1Char('[') + host_ + QLatin1Char(']') : host_;
        if (port_ > 0)
            out += QLatin1Char(':') + QString::number(port_);
        if (!object.isEmpty())
            out += QLatin1Char('/');
    }
    return out + object;
}

AdsPath AdsPath::withDn(const QString& dn) const
{
    // Starts from an empty path rather than a copy, so a GUID binding or the rootDSE mark of this
    // path does not carry over to the new object.
    AdsPath p;
    p.provider_ = provider_;
    p.host_ = host_;
    p.port_ = port_;
    p.dn_ = dn;
    return p;
}

} // namespace platform
