// The main window on Active Directory when the domain controller goes away: the refresh that ends a
// batch (Sync Directory and Refresh) finds no directory, and the mail-user grid says so instead of
// reading as an empty list. The directory is reached through relays that the test closes, so the
// shared domain controller keeps running.
#include "tests/gui/mainwindow/MainWindowFixture.h"

#include "platform/directory/Directory.h"
#include "tests/common/dialogdriver/DialogDriver.h"
#include "tests/common/tcprelay/TcpRelay.h"
#include "tests/integration/common/TestDomainEnv.h"
#include "tests/integration/common/TestDomainSettings.h"
#include "windows/frmmain/frmMain.h"
#include "windows/grid/FlexGrid.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace mvxtest;

namespace {

const TestDomainEnv& domain()
{
    return TestDomainEnv::get();
}

class UnreachableDirectoryTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(domain().loaded()) << domain().error.toStdString();
        // On the server's own address, so its certificate still matches.
        ldapRelay_ = std::make_unique<TcpRelay>(domain().address, domain().address, domain().ldapPort);
        gcRelay_ = std::make_unique<TcpRelay>(domain().address, domain().address, domain().gcPort);
        ASSERT_TRUE(ldapRelay_->start());
        ASSERT_TRUE(gcRelay_->start());
        platform::DirectorySettings s = adminSettings(domain());
        s.port = ldapRelay_->port();
        s.gcPort = gcRelay_->port();
        s.timeoutSeconds = 20;
        directory_ = std::make_unique<platform::Directory>(s);
        platform::setDirectory(directory_.get());

        writeServer(kVersion404, QStringLiteral("TlQelADSvr.TlQelAD.1"));
        writeDatabase(mvx::SchemaGeneration::New);
        const QString options = QStringLiteral("Software\\Telvanor\\Movarex");
        registry_.createKey(options, nullptr);
        registry_.writeValue(options, QStringLiteral("Merge Messages"), platform::RegistryValue::fromDword(0));
        registry_.writeValue(options, QStringLiteral("AD Search Scope"), platform::RegistryValue::fromText(QStringLiteral("onelevel")));
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        platform::setDirectory(nullptr);
    }

    // The picker's answer: the seeded container "OU=Head Office" of the domain, then OK.
    static void pickHeadOffice(QWidget* picker)
    {
        auto* tree = picker->findChild<QTreeWidget*>(QStringLiteral("treeviewAD"));
        QTreeWidgetItem* root = tree ? tree->topLevelItem(0) : nullptr;
        QTreeWidgetItem* head = nullptr;
        for (int i = 0; root && i < root->childCount(); ++i)
            if (root->child(i)->text(0) == QStringLiteral("OU=Head Office"))
                head = root->child(i);
        if (!head) {
            ADD_FAILURE() << "the picker does not offer OU=Head Office";
            DialogDriver::closeDialog(picker);
            return;
        }
        tree->scrollToItem(head);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(head).center());
        DialogDriver::clickButton(QStringLiteral("OK"))(picker);
    }

    template <class T>
    static T* control(const char* name)
    {
        T* w = mvx::frmMain().findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static bool shown(QWidget* w) { return w && w->isVisibleTo(&mvx::frmMain()); }

    std::unique_ptr<TcpRelay> ldapRelay_;
    std::unique_ptr<TcpRelay> gcRelay_;
    std::unique_ptr<platform::Directory> directory_;
};

} // namespace

TEST_F(UnreachableDirectoryTest, TheRefreshWithTheDirectoryGoneSaysItCouldNotBeReached)
{
    startAndPick(pickHeadOffice);
    auto* users = control<mvx::FlexGrid>("gridNonSubscribers");
    auto* label = control<QLabel>("lblNoMailUsersFound");
    ASSERT_TRUE(shown(users)) << logText().toStdString();
    ASSERT_GT(users->rows(), 0);
    ASSERT_FALSE(shown(label));

    // The domain controller goes away: every connection closes and none is taken any more.
    ldapRelay_.reset();
    gcRelay_.reset();
    mvx::frmMain().mnuSyncDirectory_Refresh_Click();

    EXPECT_FALSE(shown(users));
    EXPECT_TRUE(shown(label));
    EXPECT_EQ(label->text(),
              QStringLiteral("The directory could not be reached, so the mail users are not listed. The log tells why."));
    EXPECT_NE(label->text(), QStringLiteral("No Mail Users Found"));
    EXPECT_GE(logCount(QStringLiteral("The server is not operational")), 1);
    EXPECT_EQ(logCount(QStringLiteral("The mail-user search failed; the list is not rebuilt.")), 1);
    // The database is still there: the subscribers stay listed.
    EXPECT_TRUE(shown(control<mvx::FlexGrid>("gridSubscribers")));
    EXPECT_FALSE(shown(control<QLabel>("lblSubscribersNotRead")));
    EXPECT_FALSE(control<QPushButton>("cmdMovarex")->isEnabled());
}
