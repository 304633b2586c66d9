/*
 * Turns directory entries into table rows whose cells have the types callers expect. toRecordset
 * goes through the entries and columns and gets each cell from directoryValue, which consults two
 * fixed name lists: one decides between bytes and text, the other between a list and a single
 * value. An attribute in neither list is taken as text, and as a single value unless the entry
 * holds several.
 */
#include "platform/directory/DirectoryRecordset.h"

namespace platform {

namespace {

bool inList(const QString& attribute, std::initializer_list<const char*> names)
{
    for (const char* n : names) {
        if (attribute.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

// A binary attribute missing from this list would be decoded as UTF-8, which replaces invalid
// sequences and so loses bytes for good.
bool isBinaryDirectoryAttribute(const QString& attribute)
{
    return inList(attribute, {"objectGUID", "objectSid", "nTSecurityDescriptor", "tokenGroups", "tokenGroupsGlobalAndUniversal",
                              "tokenGroupsNoGCAcceptable", "sIDHistory", "msExchMailboxGuid", "msExchMailboxSecurityDescriptor",
                              "msExchMasterAccountSid", "thumbnailPhoto", "jpegPhoto", "userCertificate", "schemaIDGUID",
                              "attributeSecurityGUID", "invocationId", "objectGUID", "replUpToDateVector", "repsFrom", "repsTo",
                              "logonHours", "userParameters", "msDS-GenerationId", "securityIdentifier"});
}

// Listed names give a list even for one value, so a caller sees the same shape whether a user is
// in one group or in ten.
bool isMultiValuedDirectoryAttribute(const QString& attribute)
{
    return inList(attribute, {"objectClass", "canonicalName", "member", "memberOf", "proxyAddresses", "tokenGroups",
                              "tokenGroupsGlobalAndUniversal", "tokenGroupsNoGCAcceptable", "sIDHistory", "servicePrincipalName",
                              "otherTelephone", "otherHomePhone", "otherMobile", "otherFacsimileTelephoneNumber", "otherPager",
                              "otherIpPhone", "url", "description", "postalAddress", "showInAddressBook", "namingContexts",
                              "supportedControl", "supportedCapabilities", "supportedLDAPVersion", "supportedSASLMechanisms",
                              "userCertificate", "dSCorePropagationData", "msExchPoliciesIncluded", "msExchPoliciesExcluded",
                              "publicDelegates", "publicDelegatesBL", "altRecipientBL", "homeMDBBL", "managedObjects",
                              "directReports", "objectCategoryBL", "uPNSuffixes"});
}

QVariant directoryValue(const DirectoryEntry& entry, const QString& attribute)
{
    // Answered before the lookup because the path is computed and is not among the entry's
    // attributes.
    if (attribute.compare(QLatin1String("AdsPath"), Qt::CaseInsensitive) == 0)
        return entry.adsPath();
    const QList<QByteArray> values = entry.values(attribute);
    if (values.isEmpty())
        return {};
    const bool binary = isBinaryDirectoryAttribute(attribute);
    auto one = [binary](const QByteArray& v) { return binary ? QVariant(v) : QVariant(QString::fromUtf8(v)); };
    // One memberOf value gives a list of one string, three tokenGroups values a list of three byte
    // arrays, and a single objectSid a plain byte array.
    if (values.size() > 1 || isMultiValuedDirectoryAttribute(attribute)) {
        QVariantList list;
        for (const QByteArray& v : values)
            list << one(v);
        return list;
    }
    return one(values.first());
}

Recordset toRecordset(const QList<DirectoryEntry>& entries, const QStringList& columns)
{
    QList<QVariantList> rows;
    rows.reserve(entries.size());
    for (const DirectoryEntry& e : entries) {
        QVariantList row;
        row.reserve(columns.size());
        // Each column adds exactly one cell, null when the entry lacks the attribute, so cells
        // stay lined up with the columns.
        for (const QString& c : columns)
            row << directoryValue(e, c);
        rows << row;
    }
    return Recordset(columns, rows);
}

} // namespace platform
