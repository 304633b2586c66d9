#pragma once
// The Active Directory questions of the program: the forest's domains, the organizational units and
// containers one level below a path, and the mail-enabled persons in or below a container. Each is a
// paged search of the directory provider over the module's own connection.
#include "platform/recordset/Recordset.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace mvx {

class ErrorLimit;

// Domain name -> naming context, in the order the search returned them; keys are unique (exact
// comparison, as the scripting dictionary compares).
class DomainList {
public:
    // False, and nothing added, when the key is there already.
    bool add(const QString& key, const QString& item);
    bool exists(const QString& key) const { return keys_.contains(key); }
    QString item(const QString& key) const;
    const QStringList& keys() const { return keys_; }
    qsizetype count() const { return keys_.size(); }
    bool isEmpty() const { return keys_.isEmpty(); }
    QList<QPair<QVariant, QVariant>> pairs() const;

private:
    QStringList keys_;
    QStringList items_;
};

// One search of the provider: the base path apart from the filter, the provider properties "Page Size"
// and "SearchScope" (unset: the provider's default, the whole subtree), and the command text in the
// provider's SQL dialect as it is logged.
struct ADCommand {
    QString basePath;
    QStringList attributes;
    QString condition;   // the WHERE clause of the command text
    QString ldapFilter;  // the same condition as the directory takes it
    QVariant pageSize;   // "Page Size"
    std::optional<int> searchScope;  // "SearchScope": 0 base, 1 one level, 2 subtree

    // SELECT a, b FROM 'base' WHERE condition; a quote in the base is doubled.
    QString commandText() const;
};

// The attributes of the mail-user search, in their column order.
const QStringList& adUserColumns();
// The "SearchScope" that an "AD Search Scope" option value gives: 1 for "onelevel", 2 for "subtree"
// (exact case); none for any other value.
std::optional<int> searchScopeForOption(const QString& option);
// The commands the searches run.
ADCommand adUsersCommand(const QString& strContainerPath, const QString& strScopeOption);
ADCommand adContainersCommand(const QString& strContextPath);

// (Re)opens the module's connection. Raises AppError when the directory settings are unusable.
void openADConnection();
bool isADConnectionOpen();
// Closes it (tests; the program never closes it).
void closeADConnection();

DomainList getDomainList();
// getDomainList's walk over the domain search's rows (canonicalName, distinguishedName): each entry is
// logged and added under its canonical name without the last character. An entry without a canonical
// name, or with one listed already, is counted as an error and skipped; false once that passed the limit.
bool addDomainRows(DomainList& dict, platform::Recordset& rs, ErrorLimit& errors);
// The 13 columns of adUserColumns(), positioned on the first row; a closed recordset when the search
// failed or the path names no container.
platform::Recordset getADUsers(const QString& strContainerPath);
// AdsPath and cn of the organizational units and containers one level below the path; a closed
// recordset when the search failed or the path names no object.
platform::Recordset ADTvGetContainers(const QString& strContextPath);

} // namespace mvx
