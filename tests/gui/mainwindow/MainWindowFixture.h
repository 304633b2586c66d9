#pragma once
// Starts Movarex's Main on fixture data: a registry in memory that describes the server, a SQLite
// server database of the project's schema, and a directory connector whose mail users the test
// chooses. Messages are real message boxes, answered through the dialog driver. Ending the program
// is caught: the end hook counts, and inside Main it also unwinds out of Main.
#include "platform/registry/MemoryRegistryStore.h"
#include "servercomponents/connectors/Qel.h"
#include "servercomponents/serverdb/SampleData.h"
#include "windows/grid/FlexGrid.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace mvxtest {

// Thrown by the end hook while Main runs, so a refusal leaves Main as the real end would.
struct ProgramEnded {};

// The Exchange 5.5 connector as the test sets it up: its servers and its mail users.
class FakeQel : public mvx::IQel {
public:
    struct User {
        QString alias, displayName, givenName, surname, telephone, directoryId, mailboxDN;
    };

    QStringList servers{QStringLiteral("MAILSRV1")};
    QList<User> users;
    // Runs when the listing asks for the first user, in the middle of the mail-user fill.
    std::function<void()> onFirst;
    // Runs when the listing finds that no user is left.
    std::function<void()> onLast;

    std::shared_ptr<mvx::IQelUsers> GetNonImportedUsers() override;
    QString ServerName() const override { return serverName_; }
    void setServerName(const QString& name) override { serverName_ = name; }
    QString DomainName() const override { return domainName_; }
    void setDomainName(const QString& name) override { domainName_ = name; }
    platform::ComValue EnumerateExistingServers() override { return platform::ComValue::textArray(servers); }

private:
    QString serverName_;
    QString domainName_;
};

// Mail users with the given aliases, in that order.
QList<FakeQel::User> mailUsers(const QStringList& aliases);

// One text of each column of the grid, in order: its key (&FlexGrid::colKey), its header...
QStringList columnTexts(const mvx::FlexGrid& grid, QString (mvx::FlexGrid::*text)(int) const);
QList<int> hiddenColumns(const mvx::FlexGrid& grid);

struct ServerVersion {
    quint32 versionNumber;  // major in the upper 16 bits, minor in the lower, as decimal digits in hex
    quint32 buildNumber;    // build likewise, revision in hex
};
inline constexpr ServerVersion kVersion404{0x00040000, 0x00040000};

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The server's registry values; an empty ProgID writes none.
    void writeServer(ServerVersion version = kVersion404, const QString& qelProgId = QString::fromLatin1(mvx::kQelEx55ProgId));
    // A sample database of that generation as the data source of every computer.
    mvx::SampleSummary writeDatabase(mvx::SchemaGeneration generation = mvx::SchemaGeneration::Old, int subscribers = 30);
    // Points the data source at a database file that cannot be opened.
    void writeUnreachableDatabase();
    // The Exchange folder that ExMerge is installed into.
    void writeExchangeSetup();

    // The usual start: server 4.0(4) with Exchange set up, the older sample database, the connector
    // offering these mail users, and OK in the picker.
    void startOnSample(const QStringList& mailAliases);
    // Runs Main with the end hook unwinding; true when it returned normally.
    bool runMain();
    // Runs Main and answers the picker with OK, or with `pick` when given (it gets the picker); the
    // grids are filled when it returns.
    void startAndPick(std::function<void(QWidget*)> pick = {});

    // The run's log so far.
    QString logText() const;
    int logCount(const QString& text) const;

    QTemporaryDir dir_;
    QString programFolder_;
    platform::MemoryRegistryStore registry_;
    std::shared_ptr<FakeQel> qel_;
    int ends_ = 0;
    bool unwindOnEnd_ = false;
};

} // namespace mvxtest
