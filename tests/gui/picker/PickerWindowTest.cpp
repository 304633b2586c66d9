// The real picker window on the offscreen platform, shown modally as the main window shows it, over
// a scripted directory: the lists it fills, clicks and lazy expansion in the tree, OK, Cancel, the
// close box, and the keys that must do nothing.
#include "platform/directory/Directory.h"
#include "server/adqueries/ADSI.h"
#include "support/status/frmStatus.h"
#include "tests/common/dialogdriver/DialogDriver.h"
#include "tests/unit/picker/PickerTestSupport.h"
#include "windows/picker/dlgDomainServerPicker.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QHostAddress>
#include <QTcpServer>
#include <QTest>
#include <QTreeWidget>

using mvx::dlgDomainServerPicker;
using mvxtest::DialogDriver;

namespace {

// Serves both as the tag a click on the Sales node stores in strNodeTag and as the key under which
// the scripted directory counts searches of that container.
const QString kSales = QStringLiteral("LDAP://OU=Sales,DC=corp,DC=example");

// Each test drives the window from a lambda passed to showWith. The helpers that need no fixture
// state are static, so captureless lambdas can call them; lambdas that read directory capture
// this.
class PickerWindow : public pickertest::PickerTest {
protected:
    void SetUp() override
    {
        // The base runs first here and last in TearDown, so directory can be filled on the next
        // lines and is still there while the picker is released.
        PickerTest::SetUp();
        directory->servers = {QStringLiteral("MAILSRV1"), QStringLiteral("MAILSRV2")};
        pickertest::addSampleForest(*directory);
        // Installed after the servers and the forest are in place and before any showing, because
        // the picker fills its lists from these services when it opens.
        mvx::setDefaultPickerServices(directory);
    }
    void TearDown() override
    {
        // The picker goes before its services are cleared, so that no window outlives the
        // directory it reads and the next test starts with a new one.
        mvx::releaseDomainServerPicker();
        mvx::setDefaultPickerServices(nullptr);
        PickerTest::TearDown();
    }

    // Shows the picker as the main window does and runs the action on it while it is open.
    bool showWith(const std::function<void(dlgDomainServerPicker&)>& action)
    {
        DialogDriver driver;
        // Registered before the picker is shown, because showMailUserSourcePicker blocks until the
        // dialog closes and the action can run only from inside that call.
        driver.expect(QStringLiteral("picker"), DialogDriver::named(QStringLiteral("dlgDomainServerPicker")),
                      [action](QWidget* w) {
                          // The dialog was matched by its object name, so the cast holds only
                          // while that name belongs to a dlgDomainServerPicker. The same object is
                          // read again after the action, which means closing the dialog must not
                          // delete it.
                          auto* picker = qobject_cast<dlgDomainServerPicker*>(w);
                          action(*picker);
                          // An action that leaves the dialog open fails here, never hangs.
                          if (picker->isVisible()) {
                              ADD_FAILURE() << "The picker is still open";
                              // This also covers an ASSERT that fails inside an action: it leaves
                              // only the lambda, and the dialog is still closed here so that the
                              // modal call can return.
                              picker->done(QDialog::Rejected);
                          }
                      });
        const bool chosen = mvx::showMailUserSourcePicker();
        EXPECT_TRUE(driver.verify());
        return chosen;
    }

    // Finds a control by object name and type at any depth below the dialog. A control with the
    // right name but another type also comes back as null. The failure is recorded with the name,
    // but null is still returned and callers use the result unchecked.
    template <class T>
    static T* control(dlgDomainServerPicker& d, const char* name)
    {
        T* c = d.findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Walks down one level per path part and returns null at the first part that has no match. For
    // "corp.example/OU=Sales" it searches the top-level items, then the children of the one found.
    // Among siblings with equal text the first wins, and a text that itself contains a slash
    // cannot be reached.
    static QTreeWidgetItem* item(QTreeWidget* tree, const QString& path)
    {
        // "corp.example/OU=Sales/..." from the top.
        QTreeWidgetItem* current = nullptr;
        for (const QString& text : path.split(u'/')) {
            QTreeWidgetItem* found = nullptr;
            // A null current means the walk is still above the tree, where the candidates are the
            // top-level items.
            const int n = current ? current->childCount() : tree->topLevelItemCount();
            for (int i = 0; i < n && !found; ++i) {
                QTreeWidgetItem* c = current ? current->child(i) : tree->topLevelItem(i);
                if (c->text(0) == text)
                    found = c;
            }
            if (!found)
                return nullptr;
            current = found;
        }
        return current;
    }
    // Texts come in tree order, so comparisons against them also check the order of the children.
    // The item must not be null.
    static QStringList childTexts(QTreeWidgetItem* item)
    {
        QStringList texts;
        for (int i = 0; i < item->childCount(); ++i)
            texts << item->child(i)->text(0);
        return texts;
    }
    static void clickItem(QTreeWidget* tree, QTreeWidgetItem* item)
    {
        // visualItemRect is in viewport coordinates, so the event has to go to the viewport and
        // not to the tree widget. The item must be showing, with its parents expanded, or its
        // rectangle is empty.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    }
    // A click on the item's expand or collapse sign.
    static void clickSign(QTreeWidget* tree, QTreeWidgetItem* item)
    {
        const QRect r = tree->visualItemRect(item);
        // The sign sits in the indentation strip just left of the item's rectangle, so the click
        // lands half an indentation before it. With a left edge of 40 and an indentation of 20, x
        // is 30.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          QPoint(r.left() - tree->indentation() / 2, r.center().y()));
    }
};

// The first showing ends with OK and the second with Cancel. The globals must end up holding the
// first showing's choice, not the server the second one started on.
TEST_F(PickerWindow, Exchange55ChoosesAServerAndCancelPutsTheEarlierOneBack)
{
    EXPECT_TRUE(showWith([](dlgDomainServerPicker& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Server"));
        EXPECT_TRUE(control<QFrame>(d, "frmExchange55")->isVisible());
        EXPECT_FALSE(control<QFrame>(d, "frmActiveDirectory")->isVisible());
        EXPECT_EQ(control<QLabel>(d, "lblServer")->text(), QStringLiteral("Server:"));
        EXPECT_EQ(control<QPushButton>(d, "CancelButton")->text(), QStringLiteral("Cancel"));
        auto* combo = control<QComboBox>(d, "comboServer");
        EXPECT_EQ(combo->count(), 2);
        EXPECT_EQ(combo->currentText(), QStringLiteral("MAILSRV1"));
        EXPECT_TRUE(d.isEnabled());
        // The user picks the second server with the keyboard.
        combo->setFocus();
        // Down on a closed combo box moves the selection by one, from MAILSRV1 to MAILSRV2.
        // strServer follows at once, before OK is pressed, which is why Cancel has something to
        // undo.
        QTest::keyClick(combo, Qt::Key_Down);
        EXPECT_EQ(mvx::strServer, QStringLiteral("MAILSRV2"));
        auto* ok = control<QPushButton>(d, "OKButton");
        ASSERT_TRUE(ok->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);
    }));
    EXPECT_FALSE(mvx::fPickerCancelled);
    EXPECT_EQ(mvx::strServer, QStringLiteral("MAILSRV2"));
    EXPECT_EQ(mvx::strComboServerText, QStringLiteral("MAILSRV2"));

    // Shown again: set up afresh on the first server, then Cancel.
    EXPECT_FALSE(showWith([](dlgDomainServerPicker& d) {
        // Opening ignores the earlier choice and starts on the first server, so the MAILSRV2 seen
        // after Cancel must have been put back.
        EXPECT_EQ(control<QComboBox>(d, "comboServer")->currentText(), QStringLiteral("MAILSRV1"));
        QTest::mouseClick(control<QPushButton>(d, "CancelButton"), Qt::LeftButton);
    }));
    EXPECT_TRUE(mvx::fPickerCancelled);
    EXPECT_EQ(mvx::strServer, QStringLiteral("MAILSRV2"));
    EXPECT_EQ(mvx::strComboServerText, QStringLiteral("MAILSRV2"));
    // The count runs over both showings, the cancelled one included.
    EXPECT_EQ(directory->domainNamesWritten.size(), 2);
}

TEST_F(PickerWindow, EnterAndEscapeDoNothingAndTheCloseBoxIsCancel)
{
    // Seeds values that are not in the server list, so finding EARLIER afterwards can only mean
    // that it was restored.
    mvx::strServer = QStringLiteral("EARLIER");
    mvx::strComboServerText = QStringLiteral("EARLIER");
    EXPECT_FALSE(showWith([](dlgDomainServerPicker& d) {
        // The casts give both list elements one type, which the braced list needs. Each control
        // gets all three keys, six presses in all, because a plain QDialog would press its default
        // button on Enter and reject on Escape.
        for (QWidget* focus : {static_cast<QWidget*>(control<QPushButton>(d, "OKButton")),
                               static_cast<QWidget*>(control<QComboBox>(d, "comboServer"))}) {
            focus->setFocus();
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
                QTest::keyClick(focus, key);
        }
        EXPECT_TRUE(d.isVisible());
        // Opening has already replaced EARLIER with the first server, and none of the keys has
        // changed that.
        EXPECT_EQ(mvx::strServer, QStringLiteral("MAILSRV1"));
        d.close();  // the window frame's close box
    }));
    EXPECT_TRUE(mvx::fPickerCancelled);
    EXPECT_EQ(mvx::strServer, QStringLiteral("EARLIER"));
}

TEST_F(PickerWindow, ActiveDirectoryTreeIsClickedAndExpandedLazily)
{
    // Selects the domain and container frame in place of the server frame, so it has to be set
    // before the picker is shown.
    mvx::fExchange2000 = true;
    EXPECT_TRUE(showWith([this](dlgDomainServerPicker& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Domain/Container"));
        EXPECT_FALSE(control<QFrame>(d, "frmExchange55")->isVisible());
        EXPECT_EQ(control<QLabel>(d, "lblContainer")->text(), QStringLiteral("Container:"));
        auto* domains = control<QComboBox>(d, "comboDomainList");
        EXPECT_EQ(domains->count(), 2);
        EXPECT_EQ(domains->currentText(), QStringLiteral("corp.example"));
        auto* tree = control<QTreeWidget>(d, "treeviewAD");
        auto* ok = control<QPushButton>(d, "OKButton");
        // A domain is already selected, but OK also needs a clicked container.
        EXPECT_FALSE(ok->isEnabled());

        QTreeWidgetItem* root = item(tree, QStringLiteral("corp.example"));
        // A failed ASSERT here stops only this lambda; the checks after the showing still run.
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(root->isExpanded());
        // The extra parentheses keep the commas of the list from being taken as separators between
        // macro arguments.
        EXPECT_EQ(childTexts(root), (QStringList{QStringLiteral("OU=Sales"), QStringLiteral("CN=Users"),
                                                 QStringLiteral("OU=Lab")}));

        // Sales shows an expand sign before it has been read; opening it reads it once.
        QTreeWidgetItem* sales = item(tree, QStringLiteral("corp.example/OU=Sales"));
        // The one child present before the read is what makes the tree draw the expand sign. After
        // the first opening the only child is OU=Europe.
        EXPECT_EQ(sales->childCount(), 1);
        clickSign(tree, sales);
        EXPECT_TRUE(sales->isExpanded());
        EXPECT_EQ(childTexts(sales), QStringList{QStringLiteral("OU=Europe")});
        clickSign(tree, sales);
        EXPECT_FALSE(sales->isExpanded());
        clickSign(tree, sales);
        EXPECT_TRUE(sales->isExpanded());
        // Sales was opened twice with a collapse between, yet searched once: the second opening
        // shows the children already there.
        EXPECT_EQ(directory->searched.count(kSales), 1);

        // An empty container loses its sign and stays closed.
        QTreeWidgetItem* users = item(tree, QStringLiteral("corp.example/CN=Users"));
        clickSign(tree, users);
        EXPECT_FALSE(users->isExpanded());
        EXPECT_EQ(users->childCount(), 0);

        clickItem(tree, sales);
        EXPECT_EQ(mvx::strNodeTag, kSales);
        EXPECT_TRUE(ok->isEnabled());

        // Another domain: a new tree, nothing selected, OK waits for a click.
        domains->setFocus();
        // Moves from corp.example to eu.corp.example and replaces the tree's items, so root, sales
        // and users must not be used past this point.
        QTest::keyClick(domains, Qt::Key_Down);
        EXPECT_EQ(tree->topLevelItemCount(), 1);
        EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("eu.corp.example"));
        EXPECT_TRUE(tree->selectedItems().isEmpty());
        EXPECT_FALSE(ok->isEnabled());
        // The tag still names Sales although nothing is selected in the new tree. The disabled OK
        // button is what keeps that old tag from being accepted for the new domain.
        EXPECT_EQ(mvx::strNodeTag, kSales);
        QTreeWidgetItem* paris = item(tree, QStringLiteral("eu.corp.example/OU=Paris"));
        ASSERT_NE(paris, nullptr);
        clickItem(tree, paris);
        EXPECT_EQ(mvx::strNodeTag, QStringLiteral("LDAP://OU=Paris,DC=eu,DC=corp,DC=example"));
        QTest::mouseClick(ok, Qt::LeftButton);
    }));
    EXPECT_FALSE(mvx::fPickerCancelled);
    EXPECT_EQ(mvx::strNodeTag, QStringLiteral("LDAP://OU=Paris,DC=eu,DC=corp,DC=example"));

    // Shown again and left by its close box: the container chosen before stays the source.
    EXPECT_FALSE(showWith([this](dlgDomainServerPicker& d) {
        auto* tree = control<QTreeWidget>(d, "treeviewAD");
        EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("corp.example"));
        clickItem(tree, item(tree, QStringLiteral("corp.example/OU=Lab")));
        // The click overwrites the tag straight away, so the Paris value checked after the close
        // shows a restore, not a click that was ignored.
        EXPECT_EQ(mvx::strNodeTag, QStringLiteral("LDAP://OU=Lab,DC=corp,DC=example"));
        d.close();
    }));
    EXPECT_TRUE(mvx::fPickerCancelled);
    EXPECT_EQ(mvx::strNodeTag, QStringLiteral("LDAP://OU=Paris,DC=eu,DC=corp,DC=example"));
    // One open for each showing; the change of domain in the first adds none.
    EXPECT_EQ(directory->openCalls, 2);
}

TEST_F(PickerWindow, ACloseDuringAContainerReadWaitsForTheRead)
{
    mvx::fExchange2000 = true;
    EXPECT_FALSE(showWith([this](dlgDomainServerPicker& d) {
        auto* tree = control<QTreeWidget>(d, "treeviewAD");
        QTreeWidgetItem* sales = item(tree, QStringLiteral("corp.example/OU=Sales"));
        bool stayedOpen = false;
        // Set only after the window has filled itself, so it fires for the Sales read alone. It
        // holds references to locals of this lambda, so no search may run once the lambda has
        // returned.
        directory->duringSearch = [&](const QString&) {
            d.close();
            stayedOpen = d.isVisible();
        };
        // The click is delivered synchronously: the search, the close attempt inside it and the
        // delayed close all happen before this call returns.
        clickSign(tree, sales);
        EXPECT_TRUE(stayedOpen);
        // The read finished and filled the node before the close was carried out.
        EXPECT_EQ(childTexts(sales), QStringList{QStringLiteral("OU=Europe")});
        EXPECT_FALSE(d.isVisible());
    }));
    EXPECT_TRUE(mvx::fPickerCancelled);
}

TEST_F(PickerWindow, AnUnreachableDirectoryLeavesAnEmptyWindowThatStillAnswers)
{
    mvx::fExchange2000 = true;
    // Must be set before the showing, since the directory is opened while the window initializes.
    directory->openFails = true;
    EXPECT_FALSE(showWith([](dlgDomainServerPicker& d) {
        EXPECT_TRUE(d.isEnabled());
        // The failed start must not leave the window disabled or under a busy cursor, or the user
        // could not reach Cancel.
        EXPECT_EQ(d.cursor().shape(), Qt::ArrowCursor);
        EXPECT_EQ(control<QComboBox>(d, "comboDomainList")->count(), 0);
        EXPECT_EQ(control<QTreeWidget>(d, "treeviewAD")->topLevelItemCount(), 0);
        EXPECT_FALSE(control<QPushButton>(d, "OKButton")->isEnabled());
        QTest::mouseClick(control<QPushButton>(d, "CancelButton"), Qt::LeftButton);
    }));
    EXPECT_TRUE(mvx::fPickerCancelled);
    EXPECT_FALSE(errorTexts(QStringLiteral("[dlgDomainServerPicker]Initialize")).isEmpty());
    // The last status call has to be the hide, so the failure path does not leave the status
    // display up.
    EXPECT_EQ(directory->statusCalls.last(), QStringLiteral("hide"));
}

} // namespace

namespace {

// The run's own services over a directory that does not answer: a loopback port that nothing
// listens on. The domain search fails, the picker logs it and stays usable.
class PickerOverAnUnreachableDirectory : public pickertest::PickerTest {
protected:
    void SetUp() override
    {
        PickerTest::SetUp();
        mvx::fExchange2000 = true;
        // Listening without a port number lets the system pick a free one. Closing the probe later
        // leaves a port where connections are refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        platform::DirectorySettings settings;
        settings.server = QStringLiteral("127.0.0.1");
        // Read while the probe is still listening, because serverPort returns 0 once it is closed.
        settings.port = probe.serverPort();
        settings.gcPort = probe.serverPort();
        settings.tls = platform::DirectoryTls::None;
        settings.timeoutSeconds = 5;
        probe.close();
        unreachable = std::make_unique<platform::Directory>(settings);
        // Only a raw pointer is handed over; the fixture keeps ownership.
        platform::setDirectory(unreachable.get());
    }
    void TearDown() override
    {
        mvx::releaseDomainServerPicker();
        // The picker and the connection are let go while the directory is still registered and
        // alive. The object itself is destroyed with the fixture, after TearDown.
        mvx::closeADConnection();
        platform::setDirectory(nullptr);
        mvx::releaseStatusWindows();
        PickerTest::TearDown();
    }
    std::unique_ptr<platform::Directory> unreachable;
};

TEST_F(PickerOverAnUnreachableDirectory, ErrorLinesAnEmptyListAndAWindowThatAnswers)
{
    DialogDriver driver;
    // No fallback closes the dialog here, so the Cancel click at the end of the action is what
    // lets the modal call return. The checks before it are EXPECTs, which carry on after a failure
    // and still reach it.
    driver.expect(QStringLiteral("picker"), DialogDriver::named(QStringLiteral("dlgDomainServerPicker")),
                  [](QWidget* w) {
                      auto& d = *qobject_cast<dlgDomainServerPicker*>(w);
                      EXPECT_TRUE(d.isEnabled());
                      EXPECT_FALSE(mvx::frmStatus().isVisible());
                      EXPECT_EQ(d.findChild<QComboBox*>(QStringLiteral("comboDomainList"))->count(), 0);
                      EXPECT_EQ(d.findChild<QTreeWidget*>(QStringLiteral("treeviewAD"))->topLevelItemCount(), 0);
                      EXPECT_FALSE(d.findChild<QPushButton*>(QStringLiteral("OKButton"))->isEnabled());
                      QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("CancelButton")), Qt::LeftButton);
                  });
    EXPECT_FALSE(mvx::showMailUserSourcePicker());
    EXPECT_TRUE(driver.verify());
    EXPECT_TRUE(mvx::fPickerCancelled);
    EXPECT_FALSE(errorTexts(QStringLiteral("[ADSI]getDomainList")).isEmpty());
    const QStringList errors = errorTexts(QStringLiteral("[dlgDomainServerPicker]Initialize"));
    // Exactly one line is expected from the picker itself, apart from the one logged by the domain
    // search. The ASSERT also guards the call to first below.
    ASSERT_EQ(errors.size(), 1);
    // The space after 380 is part of the match, so a longer number such as 3805 would not pass.
    EXPECT_TRUE(errors.first().startsWith(QStringLiteral("Err.Number = 380 "))) << errors.first().toStdString();
    // The log depth must be back at 0 even though the start failed partway.
    EXPECT_EQ(mvx::gLog().depth(), 0);
}

} // namespace
