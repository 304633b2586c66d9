// The picker filled from the real test domain through the run's own queries, directory and status
// window: the domain list, the top level of the tree, lazy expansion, containers without children
// and names with characters that need care in paths and queries.
#include "platform/directory/AdsPath.h"
#include "platform/directory/Directory.h"
#include "server/adqueries/ADSI.h"
#include "support/status/frmStatus.h"
#include "tests/integration/common/TemporaryNames.h"
#include "tests/integration/common/TestDomainSettings.h"
#include "tests/unit/picker/PickerTestSupport.h"
#include "windows/picker/dlgDomainServerPicker.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

// The run's own services, noting each container that could not be bound and why.
class NotingServices : public mvx::PickerServices {
public:
    struct Unbound {
        QString path;
        qint32 number;
        QString description;
    };

    explicit NotingServices(std::shared_ptr<mvx::PickerServices> run) : run_(std::move(run)) {}

    void setConnectorDomainName(const QString& name) override { run_->setConnectorDomainName(name); }
    platform::ComValue enumerateExistingServers() override { return run_->enumerateExistingServers(); }
    void openADConnection() override { run_->openADConnection(); }
    mvx::DomainList getDomainList() override { return run_->getDomainList(); }
    platform::Recordset getContainers(const QString& contextPath) override { return run_->getContainers(contextPath); }
    mvx::BoundContainer bindContainer(const QString& adsPath) override
    {
        try {
            return run_->bindContainer(adsPath);
        } catch (const mvx::AppError& e) {
            unbound.append({adsPath, e.number(), e.description()});
            throw;
        }
    }
    void showStatus(const QString& text) override { run_->showStatus(text); }
    void hideStatus() override { run_->hideStatus(); }

    QList<Unbound> unbound;

private:
    std::shared_ptr<mvx::PickerServices> run_;
};

class PickerOnTheTestDomain : public pickertest::PickerTest {
protected:
    void SetUp() override
    {
        PickerTest::SetUp();
        ASSERT_TRUE(env.loaded()) << env.error.toStdString();
        domain = std::make_unique<platform::Directory>(mvxtest::adminSettings(env));
        platform::setDirectory(domain.get());
        mvx::fExchange2000 = true;
        services = std::make_shared<NotingServices>(mvx::defaultPickerServices());
        picker = std::make_unique<mvx::dlgDomainServerPicker>(nullptr, services);
        tree = picker->findChild<QTreeWidget*>(QStringLiteral("treeviewAD"));
    }
    void TearDown() override
    {
        picker.reset();
        mvx::closeADConnection();
        platform::setDirectory(nullptr);
        mvx::releaseStatusWindows();
        PickerTest::TearDown();
    }

    static QTreeWidgetItem* childNamed(QTreeWidgetItem* parent, const QString& text)
    {
        for (int i = 0; i < parent->childCount(); ++i)
            if (parent->child(i)->text(0) == text)
                return parent->child(i);
        return nullptr;
    }
    static QStringList sortedChildTexts(QTreeWidgetItem* item)
    {
        QStringList texts;
        for (int i = 0; i < item->childCount(); ++i)
            texts << item->child(i)->text(0);
        texts.sort();
        return texts;
    }
    QString tagOf(QTreeWidgetItem* item) const { return item->data(0, Qt::UserRole + 1).toString(); }
    // Opens a node as the user's click on its sign does.
    void open(QTreeWidgetItem* item) { item->setExpanded(true); }
    // The errors the run logged, less one for each container of another test that went away
    // between the listing and its bind: other tests add and remove their own containers below the
    // domain while this one reads it. Any other failure, and every failure on the seed, stays.
    QStringList directoryErrors()
    {
        QStringList excused;
        for (const NotingServices::Unbound& u : services->unbound) {
            const std::optional<platform::AdsPath> path = platform::AdsPath::parse(u.path);
            if (path && mvxtest::isInTemporaryContainer(path->dn(), env.baseDn) && u.number == qint32(0x80072030u))
                excused << mvx::errorLineText(u.number, u.description);
        }
        QStringList errors;
        for (const pickertest::LogLine& l : logLines()) {
            if (l.level != QStringLiteral("ERROR"))
                continue;
            if (excused.removeOne(l.text))
                continue;
            errors << l.tag + QStringLiteral(": ") + l.text;
        }
        return errors;
    }

    const mvxtest::TestDomainEnv& env = mvxtest::TestDomainEnv::get();
    std::unique_ptr<platform::Directory> domain;
    std::shared_ptr<NotingServices> services;
    std::unique_ptr<mvx::dlgDomainServerPicker> picker;
    QTreeWidget* tree = nullptr;
};

TEST_F(PickerOnTheTestDomain, FillsTheTreeFromTheDomainAndReadsEachNodeWhenOpened)
{
    picker->Form_Load();
    picker->show();
    const QString domainDn = env.baseDn;

    auto* domains = picker->findChild<QComboBox*>(QStringLiteral("comboDomainList"));
    ASSERT_EQ(domains->count(), 1);
    EXPECT_EQ(domains->currentText(), env.dnsDomain);
    EXPECT_TRUE(picker->isEnabled());
    EXPECT_FALSE(mvx::frmStatus().isVisible());

    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), env.dnsDomain);
    EXPECT_EQ(tagOf(root), QStringLiteral("GC://") + domainDn);
    EXPECT_TRUE(root->isExpanded());
    for (const char* name : {"OU=Head Office", "CN=Mail Container", "OU=Contacts", "OU=Empty Unit", "OU=Special Names",
                             "CN=Users", "OU=Domain Controllers"}) {
        SCOPED_TRACE(name);
        QTreeWidgetItem* node = childNamed(root, QLatin1String(name));
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(tagOf(node).endsWith(QLatin1String(name) + u',' + domainDn)) << tagOf(node).toStdString();
        EXPECT_EQ(node->childCount(), 1);  // not read yet
        EXPECT_FALSE(node->isExpanded());
    }
    // Persons and other leaves are not containers, and the configuration partition is no part of the domain.
    EXPECT_EQ(childNamed(root, QStringLiteral("CN=Administrator")), nullptr);
    EXPECT_EQ(childNamed(root, QStringLiteral("CN=Services")), nullptr);

    QTreeWidgetItem* head = childNamed(root, QStringLiteral("OU=Head Office"));
    open(head);
    EXPECT_EQ(sortedChildTexts(head), (QStringList{QStringLiteral("CN=Resources"), QStringLiteral("OU=Sales")}));
    QTreeWidgetItem* sales = childNamed(head, QStringLiteral("OU=Sales"));
    open(sales);
    EXPECT_EQ(sortedChildTexts(sales), QStringList{QStringLiteral("OU=Sales East")});

    // A unit without children closes again and shows nothing.
    QTreeWidgetItem* empty = childNamed(root, QStringLiteral("OU=Empty Unit"));
    open(empty);
    EXPECT_FALSE(empty->isExpanded());
    EXPECT_EQ(empty->childCount(), 0);

    // Names with quotes, commas, backslashes, wildcards and non-ASCII letters: each node's tag is a
    // path its own search can start from.
    QTreeWidgetItem* special = childNamed(root, QStringLiteral("OU=Special Names"));
    open(special);
    EXPECT_EQ(special->childCount(), 9);
    for (int i = 0; i < special->childCount(); ++i) {
        QTreeWidgetItem* node = special->child(i);
        SCOPED_TRACE(node->text(0).toStdString());
        open(node);
        EXPECT_FALSE(node->isExpanded());
        EXPECT_EQ(node->childCount(), 0);
    }
    EXPECT_EQ(directoryErrors(), QStringList());

    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(sales).center());
    EXPECT_EQ(mvx::strNodeTag, tagOf(sales));
    EXPECT_TRUE(mvx::strNodeTag.endsWith(QStringLiteral("OU=Sales,OU=Head Office,") + domainDn));
    auto* ok = picker->findChild<QPushButton*>(QStringLiteral("OKButton"));
    ASSERT_TRUE(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(mvx::fPickerCancelled);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(mvx::gLog().depth(), 0);

    // The chosen container is what the mail-user search takes as its base.
    platform::Recordset users = mvx::getADUsers(mvx::strNodeTag);
    EXPECT_TRUE(users.isOpen());
    EXPECT_GE(users.recordCount(), 1);
}

} // namespace
