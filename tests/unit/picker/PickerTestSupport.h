/*
 * Lets tests run the picker without a real directory or mail server. A test fills the public
 * fields of the fake, the logic calls it through PickerServices, and the fake answers from those
 * fields while recording what it was asked. The fixture creates a new fake and log for each test
 * and resets the program-wide results in which the picker leaves its choice. The answers are
 * worked out at each call, so a field must be set before the step that needs it and may be changed
 * between steps.
 */
#pragma once
// A scripted directory for the picker (servers, domains, containers by path, failures) and a run log
// in a temporary program folder with a reader for its lines. Shared by the unit and window tests.
#include "platform/com/ComError.h"
#include "platform/text/Ansi.h"
#include "server/state/ServerState.h"
#include "support/common/AppError.h"
#include "support/log/Log.h"
#include "tests/common/logreader/LogLines.h"
#include "windows/picker/DomainServerPickerLogic.h"
#include "windows/picker/results/PickerResults.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

// Googletest finds PrintTo through the namespace of its argument, so the function has to stand
// where QString is declared, even when Qt is built inside a namespace of its own.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace pickertest {

class FakeDirectory : public mvx::PickerServices {
public:
    // Exchange 5.5.
    QStringList servers;
    // Makes both Exchange calls throw error 91, as if the connector object had not been created.
    bool connectorMissing = false;
    // Once set it wins over servers, even when it holds an empty ComValue, which is how a test
    // answers with something that is no array.
    std::optional<platform::ComValue> serversValue;  // answered instead of servers
    QStringList domainNamesWritten;

    // Active Directory: domain name -> naming context, and the container paths below each path.
    QList<QPair<QString, QString>> domains;
    // A path without an entry is an empty container, not a failure; failures are listed in the
    // next set.
    QHash<QString, QStringList> containers;
    QSet<QString> failingSearches;
    // Paths that a search may still return but that throw when they are bound.
    QSet<QString> unbindable;
    bool openFails = false;
    // Counts attempts, so a connection that fails is included.
    int openCalls = 0;
    int domainListCalls = 0;
    // Every path asked for, in order and with repeats, failing searches included, so a test can
    // count how often one was read.
    QStringList searched;
    // Runs inside each container search, before it answers (events that come in meanwhile).
    std::function<void(const QString& path)> duringSearch;

    QStringList statusCalls;

    void setConnectorDomainName(const QString& name) override
    {
        if (connectorMissing)
            throw mvx::AppError(91, QStringLiteral("Object variable or With block variable not set"));
        domainNamesWritten << name;
    }
    platform::ComValue enumerateExistingServers() override
    {
        if (connectorMissing)
            throw mvx::AppError(91, QStringLiteral("Object variable or With block variable not set"));
        return serversValue ? *serversValue : platform::ComValue::textArray(servers);
    }
    void openADConnection() override
    {
        ++openCalls;
        // The code has its top bit set, so the cast makes it negative: 0x8007203A becomes
        // -2147016646, the number seen in the log.
        if (openFails)
            throw mvx::AppError(qint32(0x8007203Au), QStringLiteral("The server is not operational."));
    }
    mvx::DomainList getDomainList() override
    {
        ++domainListCalls;
        mvx::DomainList list;
        // Without a connection the list is empty and nothing is thrown, so the caller has to cope
        // with having no first domain.
        if (openFails)
            return list;
        for (const auto& d : domains)
            list.add(d.first, d.second);
        return list;
    }
    platform::Recordset getContainers(const QString& contextPath) override
    {
        searched << contextPath;
        // Runs after the path is recorded and before a failure is decided, so a test can act in
        // the middle of any read.
        if (duringSearch)
            duringSearch(contextPath);
        if (failingSearches.contains(contextPath))
            return {};  // the query module logs and hands back no recordset
        QList<QVariantList> rows;
        for (const QString& path : containers.value(contextPath))
            rows.append({path, rdnValue(path)});
        return platform::Recordset({QStringLiteral("AdsPath"), QStringLiteral("cn")}, rows);
    }
    mvx::BoundContainer bindContainer(const QString& adsPath) override
    {
        if (unbindable.contains(adsPath))
            throw mvx::AppError(qint32(0x80072030u), QStringLiteral("There is no such object on the server."));
        return {rdn(adsPath), adsPath};
    }
    void showStatus(const QString& text) override { statusCalls << QStringLiteral("show:") + text; }
    void hideStatus() override { statusCalls << QStringLiteral("hide"); }

    // "LDAP://OU=Sales,DC=corp" -> "OU=Sales".
    static QString rdn(const QString& path)
    {
        // Needs a path that contains "://"; the name is then everything up to the first comma.
        const QString dn = path.mid(path.indexOf(QStringLiteral("://")) + 3);
        return dn.section(u',', 0, 0);
    }
    static QString rdnValue(const QString& path) { return rdn(path).section(u'=', 1); }
};

// Two domains; corp.example has Sales (with Europe below it), Users (empty) and Lab (unreadable).
inline void addSampleForest(FakeDirectory& d)
{
    d.domains = {{QStringLiteral("corp.example"), QStringLiteral("DC=corp,DC=example")},
                 {QStringLiteral("eu.corp.example"), QStringLiteral("DC=eu,DC=corp,DC=example")}};
    d.containers.insert(QStringLiteral("GC://DC=corp,DC=example"),
                        {QStringLiteral("LDAP://OU=Sales,DC=corp,DC=example"),
                         QStringLiteral("LDAP://CN=Users,DC=corp,DC=example"),
                         QStringLiteral("LDAP://OU=Lab,DC=corp,DC=example")});
    d.containers.insert(QStringLiteral("LDAP://OU=Sales,DC=corp,DC=example"),
                        {QStringLiteral("LDAP://OU=Europe,OU=Sales,DC=corp,DC=example")});
    // Lab is listed below its domain but its own search fails, so it shows up as a node that
    // cannot be read.
    d.failingSearches.insert(QStringLiteral("LDAP://OU=Lab,DC=corp,DC=example"));
    d.containers.insert(QStringLiteral("GC://DC=eu,DC=corp,DC=example"),
                        {QStringLiteral("LDAP://OU=Paris,DC=eu,DC=corp,DC=example")});
}

using mvxtest::LogLine;

// A fresh run log and fresh program-wide results for each test.
class PickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        mvx::LogEnvironment env;
        env.programFolder = dir.path();
        // The log is placed in the temporary folder, so each test starts without lines from
        // another.
        mvx::resetGLog(env);
        mvx::strServer.clear();
        mvx::strComboServerText.clear();
        mvx::strNodeTag.clear();
        mvx::fPickerCancelled = false;
        mvx::fExchange2000 = false;
        directory = std::make_shared<FakeDirectory>();
    }
    void TearDown() override
    {
        mvx::fExchange2000 = false;
        // Done here because the temporary folder is removed only afterwards, when the fixture is
        // destroyed.
        mvx::releaseGLog();
    }

    // Reads the file afresh on each call. A file that cannot be opened gives an empty list, the
    // same as a log without lines.
    QList<LogLine> logLines()
    {
        QFile file(mvx::gLog().strLogFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return mvxtest::parseLogLines(platform::fromAnsi(file.readAll()));
    }
    QStringList textsOf(const QString& tag, const QString& level = QString())
    {
        return mvxtest::logTextsOf(logLines(), tag, level);
    }
    QStringList errorTexts(const QString& tag) { return textsOf(tag, QStringLiteral("ERROR")); }
    // Every line with this text at the start, whatever its tag.
    int countStartingWith(const QString& start)
    {
        int n = 0;
        for (const LogLine& l : logLines())
            n += l.text.startsWith(start) ? 1 : 0;
        return n;
    }

    QTemporaryDir dir;
    // Shared with the logic, so a test can change the answers or read the records while the picker
    // is in use.
    std::shared_ptr<FakeDirectory> directory;
};

} // namespace pickertest
