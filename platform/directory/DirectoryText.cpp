/*
 * Escapes, splits and compares the text of LDAP filters and distinguished names. splitDn cuts a DN
 * at its commas and leaves escapes and quotes in each RDN as written; the functions that take a DN
 * apart build on it, and rdnValue yields the plain value of one RDN. The comparisons bring both
 * DNs to one comparable form and then match whole RDNs, not raw text. All of it works on strings
 * alone, with no directory asked and no state kept between calls.
 */
#include "platform/directory/DirectoryText.h"

namespace platform {

namespace {

const char kHexUpper[] = "0123456789ABCDEF";

// Writes the high half of the byte first: 0x2A becomes \2a, or \2A with upper.
void appendHexEscape(QString& out, uchar byte, bool upper = false)
{
    static const char kHexLower[] = "0123456789abcdef";
    const char* digits = upper ? kHexUpper : kHexLower;
    out += QLatin1Char('\\');
    out += QLatin1Char(digits[byte >> 4]);
    out += QLatin1Char(digits[byte & 0x0F]);
}

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The parts of an RDN split at its unescaped '+' (a multi-valued RDN), each as written.
QStringList rdnParts(const QString& rdn)
{
    QStringList parts;
    QString current;
    bool inQuotes = false;
    for (qsizetype i = 0; i < rdn.size(); ++i) {
        const QChar c = rdn.at(i);
        // An escaped character is copied with its backslash and not examined, so \+ does not split
        // the RDN and \" does not open a quote.
        if (c == QLatin1Char('\\') && i + 1 < rdn.size()) {
            current += c;
            current += rdn.at(++i);
            continue;
        }
        if (c == QLatin1Char('"'))
            inQuotes = !inQuotes;
        if (c == QLatin1Char('+') && !inQuotes) {
            parts << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    parts << current.trimmed();
    return parts;
}

// A DN in a form that compares as DNs compare: per RDN, its "type=value" parts in order, the type
// in lower case, the value unescaped and case-folded.
QList<QStringList> comparableDn(const QString& dn)
{
    QList<QStringList> out;
    for (const QString& rdn : splitDn(dn)) {
        QStringList parts;
        for (const QString& part : rdnParts(rdn)) {
            const qsizetype eq = part.indexOf(QLatin1Char('='));
            const QString type = eq < 0 ? QString() : part.left(eq).trimmed().toLower();
            parts << type + QLatin1Char('=') + rdnValue(part).toCaseFolded();
        }
        // Sorting makes the order within a multi-valued RDN irrelevant: CN=Ann+OU=Ops and
        // ou=ops+cn=ann both become cn=ann, ou=ops.
        parts.sort();
        out << parts;
    }
    return out;
}

} // namespace

// Makes a value match literally in a search filter: a*b becomes a\2ab, so the star is no wildcard.
// Apply it to the value alone, since it would also escape the brackets of a finished filter.
QString escapeFilterValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        switch (c.unicode()) {
        case '*':
        case '(':
        case ')':
        case '\\':
        case 0:
            appendHexEscape(out, uchar(c.unicode()));
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Escapes printable bytes too, so binary values can stand in a filter: bytes 01 4F become \01\4F,
// three characters a byte.
QString escapeFilterBytes(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size() * 3);
    for (char b : bytes)
        appendHexEscape(out, uchar(b), true);
    return out;
}

QString escapeDnValue(const QString& value)
{
    QString out;
    out.reserve(value.size() + 4);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        switch (c.unicode()) {
        case ',':
        case '+':
        case '"':
        case '\\':
        case '<':
        case '>':
        case ';':
        case '=':
            out += QLatin1Char('\\');
            out += c;
            break;
        case 0:
            out += QStringLiteral("\\00");
            break;
        case '#':
            if (i == 0)
                out += QLatin1Char('\\');
            out += c;
            break;
        case ' ':
            // Blanks need escaping only at the ends, where a DN parser would drop them. A value of
            // one blank meets both tests but gets a single backslash.
            if (i == 0 || i == value.size() - 1)
                out += QLatin1Char('\\');
            out += c;
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString unescapeDnValue(const QString& value)
{
    // Hex pairs are UTF-8 bytes: collect them and decode runs together.
    QString out;
    // One character may span several pairs: \C3\A9 must be decoded as a whole to give é. Anything
    // else flushes first, which keeps the output in order.
    QByteArray pending;
    auto flush = [&] {
        if (!pending.isEmpty()) {
            out += QString::fromUtf8(pending);
            pending.clear();
        }
    };
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const int hi = hexDigit(value.at(i + 1));
            // -1 at the end of the text, so a backslash with one hex digit behind it yields that
            // digit as a plain character.
            const int lo = i + 2 < value.size() ? hexDigit(value.at(i + 2)) : -1;
            if (hi >= 0 && lo >= 0) {
                pending += char((hi << 4) | lo);
                i += 2;
                continue;
            }
            flush();
            out += value.at(i + 1);
            ++i;
            continue;
        }
        flush();
        out += c;
    }
    flush();
    return out;
}

// Splits at commas that are neither escaped nor quoted: CN=Doe\, Ann , OU=Ops gives CN=Doe\, Ann
// and OU=Ops.
QStringList splitDn(const QString& dn)
{
    QStringList rdns;
    QString current;
    qsizetype kept = 0;  // length up to the last escape: an escaped trailing blank is part of the value
    bool inQuotes = false;
    auto finish = [&] {
        qsizetype end = current.size();
        while (end > kept && current.at(end - 1).isSpace())
            --end;
        rdns << current.left(end);
        current.clear();
        kept = 0;
    };
    for (qsizetype i = 0; i < dn.size(); ++i) {
        const QChar c = dn.at(i);
        if (c == QLatin1Char('\\') && i + 1 < dn.size()) {
            current += c;
            current += dn.at(++i);
            kept = current.size();
            continue;
        }
        if (c.isSpace() && current.isEmpty())
            continue;
        if (c == QLatin1Char('"'))
            inQuotes = !inQuotes;
        if (c == QLatin1Char(',') && !inQuotes) {
            finish();
            continue;
        }
        current += c;
    }
    // An empty or blank DN gives an empty list, while a trailing comma adds an empty last RDN.
    if (!current.isEmpty() || !rdns.isEmpty())
        finish();
    return rdns;
}

QString firstRdn(const QString& dn)
{
    const QStringList rdns = splitDn(dn);
    return rdns.isEmpty() ? QString() : rdns.first();
}

// Rejoins the remaining RDNs with bare commas, so blanks around the commas disappear. A DN of one
// RDN or none gives an empty string.
QString parentDn(const QString& dn)
{
    QStringList rdns = splitDn(dn);
    if (rdns.size() <= 1)
        return {};
    rdns.removeFirst();
    return rdns.join(QLatin1Char(','));
}

QString rdnValue(const QString& rdn)
{
    // The first unescaped '=' ends the attribute type; types themselves never hold escapes.
    const qsizetype eq = rdn.indexOf(QLatin1Char('='));
    if (eq < 0)
        return unescapeDnValue(rdn);
    QString value = rdn.mid(eq + 1);
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    return unescapeDnValue(value);
}

bool sameDn(const QString& a, const QString& b)
{
    return comparableDn(a) == comparableDn(b);
}

bool dnWithin(const QString& dn, const QString& baseDn)
{
    const QList<QStringList> entry = comparableDn(dn);
    const QList<QStringList> base = comparableDn(baseDn);
    // The base itself counts as within, and an empty base contains any DN. With four RDNs against
    // a base of two, those from index 2 on must match; the size test comes first so that the index
    // can't go negative.
    return entry.size() >= base.size() && entry.mid(entry.size() - base.size()) == base;
}

bool dnIsChildOf(const QString& dn, const QString& baseDn)
{
    const QList<QStringList> entry = comparableDn(dn);
    // Dropping the first RDN must leave exactly the base, so neither the base itself nor a
    // grandchild passes.
    return !entry.isEmpty() && entry.mid(1) == comparableDn(baseDn);
}

// Walks back from the end to the first RDN that is not a DC=: CN=x,OU=y,DC=corp,DC=test gives
// DC=corp,DC=test. Without a DC= at the end the result is empty.
QString domainDnOf(const QString& dn)
{
    const QStringList rdns = splitDn(dn);
    qsizetype first = rdns.size();
    while (first > 0 && rdns.at(first - 1).startsWith(QLatin1String("DC="), Qt::CaseInsensitive))
        --first;
    return rdns.mid(first).join(QLatin1Char(','));
}

// DC=corp,DC=test gives corp.test; RDNs of other types are skipped.
QString dnsNameOfDomainDn(const QString& domainDn)
{
    QStringList labels;
    for (const QString& rdn : splitDn(domainDn)) {
        if (rdn.startsWith(QLatin1String("DC="), Qt::CaseInsensitive))
            labels << rdnValue(rdn);
    }
    return labels.join(QLatin1Char('.'));
}

} // namespace platform
