#pragma once
// Text forms of the directory: filter values, distinguished names and GUIDs.
// Anything that comes from outside the program goes through these before it reaches the server.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

// A value for an LDAP search filter (RFC 4515): '*', '(', ')', '\' and NUL become \2a \28 \29 \5c \00,
// so the value matches only itself and cannot end or extend the filter.
QString escapeFilterValue(const QString& value);
// Raw bytes for a filter (objectSid, objectGUID): every byte as a backslash and two upper-case hex digits.
QString escapeFilterBytes(const QByteArray& bytes);

// An attribute value for a distinguished name (RFC 4514): ',', '+', '"', '\', '<', '>', ';' and '='
// are escaped with a backslash, a leading '#' or blank and a trailing blank too, NUL as \00.
QString escapeDnValue(const QString& value);
// The value of an RDN with its escapes undone (both "\," and "\2C" forms).
QString unescapeDnValue(const QString& value);

// The RDNs of a DN, left to right, each as written (escapes kept). Splits at unescaped ',' only;
// blanks around the separators are dropped. An empty DN has no RDNs.
QStringList splitDn(const QString& dn);
// The first RDN ("CN=John Smith"); empty for an empty DN.
QString firstRdn(const QString& dn);
// The DN without its first RDN; empty for a DN of one RDN.
QString parentDn(const QString& dn);
// The attribute value of an RDN, unescaped: "CN=a\,b" -> "a,b".
QString rdnValue(const QString& rdn);
// True when the two DNs name the same entry: attribute types and values compare without case, and
// each value with its escapes undone, so "CN=a\3Bb" and "cn=A\;B" are the same.
bool sameDn(const QString& a, const QString& b);
// True when the DN is the base itself or lies anywhere below it, compared as sameDn compares.
bool dnWithin(const QString& dn, const QString& baseDn);
// True when the DN's parent is the base, compared as sameDn compares.
bool dnIsChildOf(const QString& dn, const QString& baseDn);
// The trailing DC= components of a DN: "CN=x,DC=corp,DC=example" -> "DC=corp,DC=example".
QString domainDnOf(const QString& dn);
// "DC=corp,DC=example" -> "corp.example".
QString dnsNameOfDomainDn(const QString& domainDn);

} // namespace platform
