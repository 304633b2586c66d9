/*
 * Builds mail-user entries, answers directory searches and binds from an in-memory list, and gives
 * each CSV test its own log and prompt. A search records its request, turns the filter into a
 * regular expression, then keeps the entries that lie under the base path and whose mailNickname
 * matches. The fixture's set-up points process-wide state at objects it owns, and its tear-down
 * resets that state before those objects are destroyed. Log readers decode the whole log file
 * again on each call and cut it at the last mark.
 */
#include "tests/unit/csv/CsvTestSupport.h"

#include "platform/directory/AdsPath.h"
#include "platform/directory/DirectoryStatus.h"
#include "platform/directory/DirectoryText.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace csvtest {

platform::DirectoryEntry mailUser(const QString& cn, const QString& nickname, const QString& container)
{
    // The container has to be a path that AdsPath::parse accepts, because the result is
    // dereferenced at once.
    const platform::AdsPath base = *platform::AdsPath::parse(container);
    // Escaping keeps a comma in the name from starting a new component. With the default
    // container, "Ann Lee" becomes "CN=Ann Lee,OU=Head Office,DC=corp,DC=example".
    const QString dn = QStringLiteral("CN=") + platform::escapeDnValue(cn) + u',' + base.dn();
    platform::DirectoryEntry entry(dn, base.withDn(dn));
    auto set = [&](const char* attribute, const QString& value) {
        entry.setValues(QLatin1String(attribute), {value.toUtf8()});
    };
    // The second word becomes sn, and a name of one word serves as both givenName and sn.
    const QStringList names = cn.split(u' ');
    set("displayName", cn);
    set("mailNickname", nickname);
    set("givenName", names.value(0));
    set("sn", names.value(1, names.value(0)));
    set("legacyExchangeDn", QStringLiteral("/o=Movarex/ou=First Administrative Group/cn=Recipients/cn=") + nickname);
    set("msExchHomeServerName",
        QStringLiteral("/o=Movarex/ou=First Administrative Group/cn=Configuration/cn=Servers/cn=MAILSRV1"));
    set("homeMDB", QStringLiteral("CN=Mailbox Store (MAILSRV1),") + kDomainDn);
    set("objectCategory", QStringLiteral("person"));
    return entry;
}

namespace {

// The one mailNickname assertion of a filter the checks make, as a pattern: escapes undone, an
// unescaped '*' a wildcard. Empty when the filter is not of that form or holds a bare parenthesis.
std::optional<QRegularExpression> nicknamePattern(const QString& filter)
{
    const QString head = QStringLiteral("(&(mailNickname=");
    const QString tail = QStringLiteral(")(objectCategory=person))");
    if (!filter.startsWith(head) || !filter.endsWith(tail))
        return std::nullopt;
    // The head has no ')' and the tail begins with one, so they cannot overlap and the length is
    // at least 0. An empty value gives a pattern that matches only an empty nickname.
    const QString value = filter.mid(head.size(), filter.size() - head.size() - tail.size());
    QString pattern;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'(' || c == u')')
            return std::nullopt;
        if (c == u'*') {
            pattern += QStringLiteral(".*");
        } else if (c == u'\\') {
            bool ok = false;
            // Two hex digits follow the backslash: "\2a" is read as 42, a literal '*' that is then
            // escaped for the pattern. A backslash at the end leaves nothing to convert and the
            // filter is rejected.
            const int code = value.mid(i + 1, 2).toInt(&ok, 16);
            if (!ok)
                return std::nullopt;
            pattern += QRegularExpression::escape(QString(QChar(code)));
            i += 2;
        } else {
            pattern += QRegularExpression::escape(QString(c));
        }
    }
    // The anchors make the pattern cover the whole nickname, so "ann" does not find "joann" but
    // "*ann" does.
    return QRegularExpression(QStringLiteral("\\A") + pattern + QStringLiteral("\\z"),
                              QRegularExpression::CaseInsensitiveOption);
}

bool under(const platform::DirectoryEntry& entry, const QString& baseDn, platform::SearchScope scope)
{
    const QString dn = entry.distinguishedName();
    if (scope == platform::SearchScope::OneLevel)
        return platform::parentDn(dn).compare(baseDn, Qt::CaseInsensitive) == 0;
    // The leading comma makes the suffix start at a component boundary and leaves out the base
    // entry itself. Entries at any depth below the base qualify.
    return dn.endsWith(u',' + baseDn, Qt::CaseInsensitive);
}

} // namespace

platform::DirectoryResult<QList<platform::DirectoryEntry>> FakeDirectory::search(const platform::DirectorySearch& request)
{
    // Recorded before any failure is returned, so refused searches show up in the list too.
    searches.append(request);
    // The hook runs before searchFailure and entries are read, so it can change the outcome of
    // this same search.
    if (onSearch)
        onSearch();
    if (searchFailure)
        return platform::DirectoryStatus::failure(searchFailure);
    const std::optional<platform::AdsPath> base = platform::AdsPath::parse(request.basePath);
    if (!base)
        return platform::DirectoryStatus::failure(platform::dircode::BadPathname);
    const std::optional<QRegularExpression> pattern = nicknamePattern(request.filter);
    if (!pattern)
        return platform::DirectoryStatus::failure(platform::dircode::FilterUnknown);
    QList<platform::DirectoryEntry> found;
    for (const platform::DirectoryEntry& entry : entries) {
        if (under(entry, base->dn(), request.scope) && pattern->match(entry.firstString(QStringLiteral("mailNickname"))).hasMatch())
            found.append(entry);
    }
    return found;
}

platform::DirectoryResult<QString> FakeDirectory::boundGuid(const QString& adsPath, const QStringList& attributes)
{
    binds.append(adsPath);
    if (bindFailure)
        return platform::DirectoryStatus::failure(bindFailure);
    for (const platform::DirectoryEntry& entry : entries)
        if (entry.adsPath() == adsPath)
            return QString::fromLatin1(QCryptographicHash::hash(adsPath.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
    return platform::DirectoryStatus::failure(platform::dircode::NoSuchObject);
}

void CsvTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    mvx::LogEnvironment env;
    env.programFolder = dir.path();
    mvx::resetGLog(env);
    mvx::setPrompt(&answers);
    mvx::strNodeTag = kHeadOffice;
    mvx::strADSearchScope = QStringLiteral("subtree");
}

void CsvTest::TearDown()
{
    // The prompt and the temporary folder are fixture members, so the global pointer is cleared
    // and the log released before they go.
    mvx::setPrompt(nullptr);
    mvx::releaseGLog();
    mvx::strNodeTag.clear();
    mvx::strADSearchScope = QStringLiteral("subtree");
}

QString CsvTest::writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    // The file is closed by its destructor on return, so a caller can open the path straight away.
    return file.fileName();
}

QString CsvTest::logText() const
{
    // The mark counts decoded characters, not bytes, which is why both markLog and this cut use
    // fullLogText.
    return fullLogText().mid(logMark_);
}

QString CsvTest::fullLogText() const
{
    QFile file(mvx::gLog().strLogFile());
    // A log that cannot be opened reads as empty text instead of failing the test.
    return file.open(QIODevice::ReadOnly) ? platform::fromAnsi(file.readAll()) : QString();
}

QList<LogLine> CsvTest::logLines() const
{
    return mvxtest::parseLogLines(logText());
}

QStringList CsvTest::textsUnder(const QString& tag) const
{
    return mvxtest::logTextsOf(logLines(), tag);
}

} // namespace csvtest
