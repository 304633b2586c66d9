// Start-up on servers it must refuse, on a database it cannot reach, and with the picker cancelled.
#include "tests/gui/mainwindow/MainWindowFixture.h"

#include "server/database/mdlOndrelDatabase.h"
#include "server/state/ServerState.h"
#include "tests/common/dialogdriver/DialogDriver.h"
#include "windows/frmmain/frmMain.h"
#include "windows/grid/FlexGrid.h"
#include "windows/picker/results/PickerResults.h"

#include <QRegularExpression>

#include <QLabel>
#include <functional>

using namespace mvxtest;

// Runs start-up to its first outcome and checks what the user, the log and the end of the program
// show of it. The refused servers are a table: one parameterised test lets a case write its
// server, runs main and compares the single message box with the case's text and title. The plain
// tests take the other outcomes, from the lowest version that starts to Cancel in the picker.
// State in the fixture is written before main runs, and a driver gets its expected dialog
// beforehand too, because the dialog blocks main until it is answered.
struct RefusalCase {
    const char* name;
    std::function<void(MainWindowTest&)> setUp;
    const char* text;
    const char* title;
};

// The using-declaration makes `writeServer` public here, so that the lambdas in the case table,
// which are no members of the fixture, can call it.
class StartupRefusals : public MainWindowTest, public testing::WithParamInterface<RefusalCase> {
public:
    using MainWindowTest::writeServer;
};

TEST_P(StartupRefusals, ShowTheirMessageAndEndWithoutAWindow)
{
    const RefusalCase& c = GetParam();
    // The database is written for every case, so the refusal depends on the server alone.
    writeDatabase();
    c.setUp(*this);

    DialogDriver driver;
    driver.expect(QString::fromLatin1(c.name), DialogDriver::ofType<QMessageBox>(), DialogDriver::press(QMessageBox::Ok));
    EXPECT_FALSE(runMain());
    EXPECT_TRUE(driver.verify());
    ASSERT_EQ(driver.seen().size(), 1);
    // The driver reports a box as its class name, the title in quotes, a colon and the text, so
    // this one comparison covers both strings of the case.
    EXPECT_EQ(driver.seen().value(0).toStdString(), std::string("QMessageBox \"") + c.title + "\": " + c.text);

    EXPECT_EQ(ends_, 1);
    EXPECT_FALSE(mvx::frmMainLoaded());
    EXPECT_FALSE(mvx::gConn().isOpen());
    // A refusal leaves main before its closing log line, so the count stays 0 even though the
    // program end was reached once.
    EXPECT_EQ(logCount(QStringLiteral("Exiting [modMain]Main")), 0);
}

// The second case shows how a version is packed: each 32-bit value holds two numbers of 16 bits.
// 0x00030001 gives 3 and 1, 0x00000000 gives 0 and 0, and the message prints them as 3.1(0.0).
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupRefusals,
    testing::Values(
        RefusalCase{"NoServer", [](MainWindowTest&) {},
                    "Movarex Tool must be run from the Ondrel server that contains the subscribers you wish to move.",
                    "Movarex Tool Not Running on a Ondrel Server"},
        RefusalCase{"BelowMinimum",
                    [](MainWindowTest& t) { static_cast<StartupRefusals&>(t).writeServer({0x00030001, 0x00000000}); },
                    "Movarex Tool requires at least Ondrel 3.1(1) to run.\nYou are currently running 3.1(0.0)",
                    "Movarex Tool Required Minimum Version"},
        RefusalCase{"Domino",
                    [](MainWindowTest& t) {
                        // The table's lambdas take the base class because `RefusalCase` is
                        // declared before `StartupRefusals`. The downcast is valid since the
                        // parameterised test passes its own `*this`.
                        static_cast<StartupRefusals&>(t).writeServer(kVersion404, QStringLiteral("TLDsDomino.TlQelDomino.1"));
                    },
                    "This tool only works with Exchange 5.5 or Exchange 2000 as the Ondrel message back end.  Exiting",
                    "Movarex"},
        RefusalCase{"UnknownConnector",
                    [](MainWindowTest& t) {
                        static_cast<StartupRefusals&>(t).writeServer(kVersion404, QStringLiteral("Other.Qel.1"));
                    },
                    "Mailstore type returned as Other.Qel.1.  This doesn't match a defined type.  Exiting.", "Movarex"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// The boundary to the BelowMinimum case: only the second value differs, 0x00010000 instead of 0,
// which is 3.1(1.0) against 3.1(0.0).
TEST_F(MainWindowTest, LowestAcceptedVersionStarts)
{
    writeServer({0x00030001, 0x00010000});  // 3.1(1.0)
    writeExchangeSetup();
    writeDatabase();
    qel_->users = mailUsers({QStringLiteral("amy")});
    startAndPick();
    EXPECT_EQ(ends_, 0);
    EXPECT_TRUE(mvx::frmMain().isVisible());
}

TEST_F(MainWindowTest, UnreachableDatabaseOpensTheWindowWithLabelsThatSaySo)
{
    writeServer();
    writeExchangeSetup();
    writeUnreachableDatabase();
    qel_->users = mailUsers({QStringLiteral("amy")});
    startAndPick();

    EXPECT_EQ(ends_, 0);
    EXPECT_TRUE(mvx::frmMain().isVisible());
    auto* subs = mvx::frmMain().findChild<mvx::FlexGrid*>(QStringLiteral("gridSubscribers"));
    ASSERT_NE(subs, nullptr);
    EXPECT_EQ(subs->rows(), 0);
    // The mail-user table lives on the connection that did not open: no list, the label instead.
    auto* label = mvx::frmMain().findChild<QLabel*>(QStringLiteral("lblNoMailUsersFound"));
    ASSERT_NE(label, nullptr);
    // `isVisibleTo` asks whether the label would show whenever the window does, so it tests the
    // label's own hidden flag and not the state of the screen.
    EXPECT_TRUE(label->isVisibleTo(&mvx::frmMain()));
    EXPECT_FALSE(mvx::frmMain().findChild<mvx::FlexGrid*>(QStringLiteral("gridNonSubscribers"))->isVisibleTo(&mvx::frmMain()));
    // Neither reads as an empty list.
    EXPECT_EQ(label->text(), QStringLiteral("The mail users could not be stored in the server database, so they are not "
                                            "listed. The log tells why."));
    auto* subsLabel = mvx::frmMain().findChild<QLabel*>(QStringLiteral("lblSubscribersNotRead"));
    ASSERT_NE(subsLabel, nullptr);
    EXPECT_TRUE(subsLabel->isVisibleTo(&mvx::frmMain()));
    EXPECT_FALSE(subs->isVisibleTo(&mvx::frmMain()));

    // The log says why: the open failed, and so did the read of the subscribers.
    const QString log = logText();
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("ERROR:.*\\[mdlOndrelDatabase\\]openOndrelDB.*Err\\.Number = "))))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("ERROR:.*\\[frmMain\\]populateSubscribers.*Err\\.Number = "))))
        << log.toStdString();
}

TEST_F(MainWindowTest, CancelInThePickerEndsTheProgramBeforeAnyFill)
{
    writeServer();
    writeExchangeSetup();
    writeDatabase();
    qel_->users = mailUsers({QStringLiteral("amy")});

    DialogDriver driver;
    driver.expect(QStringLiteral("the picker"), DialogDriver::named(QStringLiteral("dlgDomainServerPicker")),
                  DialogDriver::clickButton(QStringLiteral("Cancel")));
    ASSERT_TRUE(runMain());
    // Unlike a refusal, main returns true here, so the end is awaited while events are processed
    // instead of being read off at once.
    ASSERT_TRUE(waitUntil([&] { return ends_ == 1; }));
    EXPECT_TRUE(driver.verify());
    EXPECT_TRUE(mvx::fPickerCancelled);
    EXPECT_EQ(mvx::frmMain().findChild<mvx::FlexGrid*>(QStringLiteral("gridSubscribers"))->rows(), 0);
    EXPECT_EQ(logCount(QStringLiteral("Entering [frmMain]populateSubscribers")), 0);
    EXPECT_EQ(logCount(QStringLiteral("doDirectorySync")), 0);
}

TEST_F(MainWindowTest, ARegistryKeyThatMayNotBeReadIsLoggedAtStartUp)
{
    writeServer();
    writeDatabase();
    registry_.denyRead(QStringLiteral("Software\\Telvanor"));

    DialogDriver driver;
    driver.expect(QStringLiteral("no server"), DialogDriver::ofType<QMessageBox>(), DialogDriver::press(QMessageBox::Ok));
    EXPECT_FALSE(runMain());
    EXPECT_TRUE(driver.verify());
    // The version reads as missing; the log tells why.
    const QString log = logText();
    // Four backslashes in the source are two in the pattern, which match one in the log. The
    // spaces are matched loosely because the log pads its columns.
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral(
        "ERROR:\\( *\\[RegistryAPI\\]RegistryStore\\) +HKEY_LOCAL_MACHINE\\\\Software\\\\Telvanor: access denied for reading"))))
        << log.toStdString();
    platform::setRegistryReporter(nullptr);
}
