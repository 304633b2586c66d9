// The picker's rules without widgets: both modes, the lazily read container tree, the results,
// Cancel that puts the earlier source back, and what is refused while a list is read.
#include "PickerTestSupport.h"

#include <QSignalSpy>

using mvx::DomainServerPickerLogic;
using mvx::PickerNode;
using pickertest::FakeDirectory;
using pickertest::PickerTest;

namespace {

const QString kCorpGc = QStringLiteral("GC://DC=corp,DC=example");
const QString kSales = QStringLiteral("LDAP://OU=Sales,DC=corp,DC=example");
const QString kUsers = QStringLiteral("LDAP://CN=Users,DC=corp,DC=example");
const QString kLab = QStringLiteral("LDAP://OU=Lab,DC=corp,DC=example");
const QString kEurope = QStringLiteral("LDAP://OU=Europe,OU=Sales,DC=corp,DC=example");

// Server mode: the base set-up leaves fExchange2000 false, and two servers are ready before the
// logic exists. Form_Load is left to each test, so a test can still change the fake first.
class Exchange55Picker : public PickerTest {
protected:
    void SetUp() override
    {
        PickerTest::SetUp();
        directory->servers = {QStringLiteral("MAILSRV1"), QStringLiteral("MAILSRV2")};
        logic = std::make_unique<DomainServerPickerLogic>(directory);
    }
    std::unique_ptr<DomainServerPickerLogic> logic;
};

// Active Directory mode over the sample forest. The helpers address nodes by text, so tests do not
// depend on how ids are given out.
class ADPicker : public PickerTest {
protected:
    void SetUp() override
    {
        PickerTest::SetUp();
        // Has to follow the base set-up, which clears this flag, and come before the logic is
        // built and loaded.
        mvx::fExchange2000 = true;
        pickertest::addSampleForest(*directory);
        logic = std::make_unique<DomainServerPickerLogic>(directory);
    }
    // The child of a node by its text.
    int child(int parent, const QString& text) const { return logic->findNode(text, parent); }
    // Gives -1 when the tree is empty, so a test that needs a root checks rootNodes first.
    int root() const { return logic->rootNodes().value(0, -1); }
    // Lists direct children only, in tree order. The id must belong to an existing node, as it is
    // dereferenced unchecked.
    QStringList childTexts(int id) const
    {
        QStringList texts;
        for (int c : logic->node(id)->children)
            texts << logic->node(c)->text;
        return texts;
    }
    std::unique_ptr<DomainServerPickerLogic> logic;
};

TEST_F(Exchange55Picker, SetUpListsTheServersAndSelectsTheFirst)
{
    logic->Form_Load();

    EXPECT_FALSE(logic->activeDirectoryMode());
    EXPECT_EQ(logic->caption(), QStringLiteral("Server"));
    EXPECT_EQ(logic->heightTwips(), 1395);
    EXPECT_EQ(logic->servers(), directory->servers);
    EXPECT_EQ(logic->serverIndex(), 0);
    EXPECT_EQ(mvx::strServer, QStringLiteral("MAILSRV1"));
    EXPECT_EQ(mvx::strComboServerText, QStringLiteral("MAILSRV1"));
    // The connector is told the (empty) domain before it is asked for its servers.
    EXPECT_EQ(directory->domainNamesWritten, QStringList{QString()});
    EXPECT_EQ(pickertest::PickerTest::textsOf(QStringLiteral("enumerateServers")),
              (QStringList{QStringLiteral("Server:MAILSRV1"), QStringLiteral("Server:MAILSRV2")}));
    // The waiting message must be taken down again by the end of the set-up, and shown just once.
    EXPECT_EQ(directory->statusCalls,
              (QStringList{QStringLiteral("show:Server      Please wait, retrieving servers..."), QStringLiteral("hide")}));
    EXPECT_TRUE(logic->dialogEnabled());
    EXPECT_FALSE(logic->waitCursor());
    EXPECT_TRUE(logic->okEnabled());

    // Index 1 is the second server, so both program-wide texts move from MAILSRV1 to MAILSRV2, and
    // OK leaves them there.
    logic->comboServer_Click(1);
    EXPECT_EQ(mvx::strServer, QStringLiteral("MAILSRV2"));
    EXPECT_EQ(mvx::strComboServerText, QStringLiteral("MAILSRV2"));
    EXPECT_TRUE(logic->OKButton_Click());
    EXPECT_FALSE(mvx::fPickerCancelled);
    EXPECT_EQ(mvx::strServer, QStringLiteral("MAILSRV2"));
}

TEST_F(Exchange55Picker, NoServerOrNoConnectorLeavesTheListEmptyAndTheWindowUsable)
{
    struct Case {
        const char* name;
        std::function<void(FakeDirectory&)> arrange;
        int errors;  // error lines of enumerateServers
    };
    // The cases differ in what the fake answers: an array with no entries, a value that is no
    // array at all, and an error 91 thrown from both connector calls.
    const QList<Case> cases = {
        {"no server", [](FakeDirectory& d) { d.servers.clear(); }, 1},
        {"not an array", [](FakeDirectory& d) { d.serversValue = platform::ComValue(); }, 2},
        {"no connector", [](FakeDirectory& d) { d.connectorMissing = true; }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A value set beforehand shows that a set-up without servers leaves strServer alone
        // instead of clearing it.
        mvx::strServer = QStringLiteral("EARLIER");
        auto d = std::make_shared<FakeDirectory>();
        c.arrange(*d);
        DomainServerPickerLogic l(d);
        // All cases write to the same log, so each counts only the lines it adds: 1, then 2 more,
        // then 3 more.
        const int before = int(errorTexts(QStringLiteral("[dlgDomainServerPicker]enumerateServers")).size());
        l.Form_Load();
        EXPECT_TRUE(l.servers().isEmpty());
        EXPECT_EQ(mvx::strServer, QStringLiteral("EARLIER"));
        EXPECT_EQ(mvx::strComboServerText, QString());
        EXPECT_EQ(errorTexts(QStringLiteral("[dlgDomainServerPicker]enumerateServers")).size() - before, c.errors);
        EXPECT_TRUE(l.dialogEnabled());
        // OK stays available with an empty list in this mode, unlike the Active Directory mode,
        // where a node must be clicked first.
        EXPECT_TRUE(l.okEnabled());
        // Hiding comes last even after an error; otherwise the waiting message would stay on the
        // screen.
        EXPECT_EQ(d->statusCalls.last(), QStringLiteral("hide"));
    }
}

TEST_F(Exchange55Picker, CancelPutsBackTheServerChosenBeforeTheDialogOpened)
{
    logic->Form_Load();
    logic->comboServer_Click(1);
    // OK makes MAILSRV2 the accepted choice, the one that a later Cancel has to return to.
    ASSERT_TRUE(logic->OKButton_Click());

    // Reopened: the set-up selects the first server again, and Cancel undoes that.
    logic->Initialize();
    EXPECT_EQ(mvx::strServer, QStringLiteral("MAILSRV1"));
    ASSERT_TRUE(logic->CancelButton_Click());
    EXPECT_TRUE(mvx::fPickerCancelled);
    EXPECT_EQ(mvx::strServer, QStringLiteral("MAILSRV2"));
    EXPECT_EQ(mvx::strComboServerText, QStringLiteral("MAILSRV2"));
    // The text shown by the logic must follow the restored variables, or the window and the result
    // would disagree.
    EXPECT_EQ(logic->serverText(), QStringLiteral("MAILSRV2"));

    // The close box is Cancel too.
    logic->Initialize();
    // The set-up and this click both select MAILSRV1, so finding MAILSRV2 at the end proves that
    // the close box restored it.
    logic->comboServer_Click(0);
    QSignalSpy hidden(logic.get(), &DomainServerPickerLogic::hideRequested);
    EXPECT_TRUE(logic->closeBox());
    ASSERT_EQ(hidden.size(), 1);
    // The argument of hideRequested is false when the dialog is given up.
    EXPECT_FALSE(hidden.at(0).at(0).toBool());
    EXPECT_EQ(mvx::strServer, QStringLiteral("MAILSRV2"));
}

TEST_F(ADPicker, SetUpListsTheDomainsAndReadsTheFirstDomainsTopLevel)
{
    logic->Form_Load();

    EXPECT_TRUE(logic->activeDirectoryMode());
    EXPECT_EQ(logic->caption(), QStringLiteral("Domain/Container"));
    EXPECT_EQ(logic->heightTwips(), 4230);
    EXPECT_EQ(directory->openCalls, 1);
    EXPECT_EQ(logic->domains(), (QStringList{QStringLiteral("corp.example"), QStringLiteral("eu.corp.example")}));
    EXPECT_EQ(logic->domainText(), QStringLiteral("corp.example"));
    EXPECT_EQ(directory->statusCalls.first(),
              QStringLiteral("show:Domain/Container      Please wait, retrieving servers..."));

    // Two domains are listed, but only the selected one gets a root node.
    ASSERT_EQ(logic->rootNodes().size(), 1);
    const PickerNode* r = logic->node(root());
    EXPECT_EQ(r->text, QStringLiteral("corp.example"));
    EXPECT_EQ(r->tag, kCorpGc);
    EXPECT_EQ(r->image, 2);
    EXPECT_EQ(r->expandedImage, 2);
    EXPECT_TRUE(r->expanded);
    // The root is read at once; each container waits behind its placeholder.
    EXPECT_EQ(childTexts(root()), (QStringList{QStringLiteral("OU=Sales"), QStringLiteral("CN=Users"),
                                               QStringLiteral("OU=Lab")}));
    const PickerNode* sales = logic->node(child(root(), QStringLiteral("OU=Sales")));
    EXPECT_EQ(sales->tag, kSales);
    EXPECT_FALSE(sales->expanded);
    // An unread container has exactly one child, tagged "dummy", which lets it be expanded before
    // its contents are known.
    ASSERT_EQ(sales->children.size(), 1);
    EXPECT_EQ(logic->node(sales->children.first())->tag, QStringLiteral("dummy"));
    // Only the root has been searched; the three containers below it cost no query yet.
    EXPECT_EQ(directory->searched, QStringList{kCorpGc});

    EXPECT_EQ(textsOf(QStringLiteral("comboDomainList_Click")), QStringList{QStringLiteral("Selected Domain = corp.example")});
    EXPECT_TRUE(textsOf(QStringLiteral("initADTreeview")).contains(QStringLiteral("Naming Context = ") + kCorpGc));
    EXPECT_TRUE(textsOf(QStringLiteral("expandTreeviewNode")).contains(QStringLiteral("Node = corp.example")));

    // Nothing is chosen until a node is clicked.
    EXPECT_FALSE(logic->okEnabled());
    // The set-up selects a domain but no node, so the tag stays empty and OK stays off until the
    // first click.
    EXPECT_EQ(mvx::strNodeTag, QString());
    logic->treeviewAD_NodeClick(root());
    EXPECT_EQ(mvx::strNodeTag, kCorpGc);
    EXPECT_TRUE(logic->okEnabled());
    logic->treeviewAD_NodeClick(sales->id);
    EXPECT_EQ(mvx::strNodeTag, kSales);
    EXPECT_TRUE(logic->OKButton_Click());
    EXPECT_FALSE(mvx::fPickerCancelled);
}

TEST_F(ADPicker, ContainersAreReadOnceWhenFirstExpanded)
{
    logic->Form_Load();
    const int sales = child(root(), QStringLiteral("OU=Sales"));
    logic->treeviewAD_Expand(sales);
    // The first expansion replaces the placeholder with what the search found, so Europe is the
    // only child and no "dummy" remains.
    EXPECT_EQ(childTexts(sales), QStringList{QStringLiteral("OU=Europe")});
    EXPECT_TRUE(logic->node(sales)->expanded);
    const int europe = child(sales, QStringLiteral("OU=Europe"));
    EXPECT_EQ(logic->node(europe)->tag, kEurope);

    // Closing and opening both levels again must use the nodes already read: each path is still
    // searched once, and Europe is not added twice.
    logic->treeviewAD_Collapse(sales);
    logic->treeviewAD_Expand(sales);
    logic->treeviewAD_Collapse(root());
    logic->treeviewAD_Expand(root());
    EXPECT_EQ(directory->searched.count(kSales), 1);
    EXPECT_EQ(directory->searched.count(kCorpGc), 1);
    EXPECT_EQ(childTexts(sales), QStringList{QStringLiteral("OU=Europe")});

    // A container with nothing below it, and one whose search fails: both collapse, keep no
    // children and are not read again.
    for (const QString& text : {QStringLiteral("CN=Users"), QStringLiteral("OU=Lab")}) {
        SCOPED_TRACE(text.toStdString());
        const int id = child(root(), text);
        logic->treeviewAD_Expand(id);
        EXPECT_FALSE(logic->node(id)->expanded);
        EXPECT_TRUE(logic->node(id)->children.isEmpty());
        // The placeholder is gone after the first attempt, and a second one must not search again,
        // even where the first search failed.
        logic->treeviewAD_Expand(id);
        EXPECT_EQ(directory->searched.count(logic->node(id)->tag), 1);
    }
}

TEST_F(ADPicker, AContainerThatCannotBeBoundGetsNoNode)
{
    // Set before Form_Load, because the root's containers are bound during the set-up. The search
    // still returns Users; only binding it throws.
    directory->unbindable.insert(kUsers);
    logic->Form_Load();
    // The error costs one node: Lab comes after Users in the list and is still added.
    EXPECT_EQ(childTexts(root()), (QStringList{QStringLiteral("OU=Sales"), QStringLiteral("OU=Lab")}));
    EXPECT_EQ(errorTexts(QStringLiteral("expandTreeviewNode")).size(), 1);
}

TEST_F(ADPicker, AnotherDomainRebuildsTheTreeAndKeepsTheLastClickedTag)
{
    logic->Form_Load();
    logic->treeviewAD_NodeClick(child(root(), QStringLiteral("OU=Sales")));
    ASSERT_TRUE(logic->okEnabled());

    // Index 1 is eu.corp.example, whose only container is Paris.
    logic->comboDomainList_Click(1);
    ASSERT_EQ(logic->rootNodes().size(), 1);
    EXPECT_EQ(logic->node(root())->text, QStringLiteral("eu.corp.example"));
    EXPECT_EQ(logic->node(root())->tag, QStringLiteral("GC://DC=eu,DC=corp,DC=example"));
    EXPECT_EQ(childTexts(root()), QStringList{QStringLiteral("OU=Paris")});
    // The search covers the whole tree, so -1 shows that the former root was removed and not
    // merely joined by a second one.
    EXPECT_EQ(logic->findNode(QStringLiteral("corp.example")), -1);
    // The former domain's tag stays until a node of this tree is clicked; OK waits for that click.
    EXPECT_EQ(mvx::strNodeTag, kSales);
    EXPECT_EQ(logic->selectedNode(), -1);
    EXPECT_FALSE(logic->okEnabled());
    // OK goes by the selected node and not by strNodeTag, which still holds the Sales path and
    // would otherwise be accepted for the wrong domain.
    EXPECT_FALSE(logic->OKButton_Click());
    logic->treeviewAD_NodeClick(child(root(), QStringLiteral("OU=Paris")));
    EXPECT_EQ(mvx::strNodeTag, QStringLiteral("LDAP://OU=Paris,DC=eu,DC=corp,DC=example"));
}

TEST_F(ADPicker, ReopeningRebuildsBothListsFromTheDirectory)
{
    logic->Form_Load();
    // The domain is added between two set-ups, so it can appear only if the second one asks the
    // directory again.
    directory->domains.append({QStringLiteral("lab.example"), QStringLiteral("DC=lab,DC=example")});
    logic->Initialize();
    EXPECT_EQ(directory->openCalls, 2);
    EXPECT_EQ(directory->domainListCalls, 2);
    EXPECT_EQ(logic->domains(), (QStringList{QStringLiteral("corp.example"), QStringLiteral("eu.corp.example"),
                                            QStringLiteral("lab.example")}));
    EXPECT_EQ(logic->rootNodes().size(), 1);
    // One search for each set-up: reading a container once holds for the life of a tree, not
    // across a rebuild.
    EXPECT_EQ(directory->searched.count(kCorpGc), 2);
}

TEST_F(ADPicker, CancelPutsBackTheContainerChosenBeforeTheDialogOpened)
{
    logic->Form_Load();
    logic->treeviewAD_NodeClick(child(root(), QStringLiteral("OU=Sales")));
    // Sales is accepted here and becomes the value that the second round must return to.
    ASSERT_TRUE(logic->OKButton_Click());

    logic->Initialize();
    logic->treeviewAD_NodeClick(child(root(), QStringLiteral("CN=Users")));
    // A click writes the tag at once, before OK, which is why Cancel has something to undo.
    EXPECT_EQ(mvx::strNodeTag, kUsers);
    ASSERT_TRUE(logic->CancelButton_Click());
    EXPECT_TRUE(mvx::fPickerCancelled);
    EXPECT_EQ(mvx::strNodeTag, kSales);
    // The tree no longer offers the node that was given up.
    EXPECT_EQ(logic->selectedNode(), -1);
    EXPECT_FALSE(logic->okEnabled());
}

TEST_F(ADPicker, AnUnreachableDirectoryGivesErrorLinesAndAnEmptyList)
{
    // This makes the connection throw and the domain list come back empty, so the set-up meets the
    // failure in two places.
    directory->openFails = true;
    logic->Form_Load();

    EXPECT_TRUE(logic->domains().isEmpty());
    EXPECT_TRUE(logic->rootNodes().isEmpty());
    EXPECT_FALSE(logic->okEnabled());
    EXPECT_TRUE(logic->dialogEnabled());
    EXPECT_FALSE(logic->waitCursor());
    EXPECT_EQ(directory->statusCalls.last(), QStringLiteral("hide"));
    const QStringList errors = errorTexts(QStringLiteral("[dlgDomainServerPicker]Initialize"));
    ASSERT_EQ(errors.size(), 2);
    // The number is 0x8007203A read as a signed 32-bit value, which is how the fake throws it.
    EXPECT_EQ(errors.at(0), QStringLiteral("Err.Number = -2147016646 Err.Description = The server is not operational. Line: 4"));
    EXPECT_TRUE(errors.at(1).startsWith(QStringLiteral("Err.Number = 380 ")));
    // The procedures left through their normal end.
    EXPECT_EQ(countStartingWith(QStringLiteral("Error count exceeded")), 0);
    EXPECT_TRUE(logic->CancelButton_Click());
}

TEST_F(ADPicker, ALaterSetUpThatFindsNoDomainKeepsTheTreeAsItWas)
{
    logic->Form_Load();
    logic->treeviewAD_NodeClick(child(root(), QStringLiteral("OU=Sales")));
    // Only the second set-up fails, so there is a tree from the first one that can be kept.
    directory->openFails = true;
    logic->Initialize();
    EXPECT_TRUE(logic->domains().isEmpty());
    EXPECT_EQ(logic->node(root())->text, QStringLiteral("corp.example"));
    // The domain list is emptied, yet the root and its three containers stay from the earlier
    // read.
    EXPECT_EQ(childTexts(root()).size(), 3);
}

TEST_F(ADPicker, CommandsThatChangeTheChoiceWaitForARunningRead)
{
    logic->Form_Load();
    const int sales = child(root(), QStringLiteral("OU=Sales"));
    const int users = child(root(), QStringLiteral("CN=Users"));
    // Watches from before the read, so it can show both that nothing is hidden during it and that
    // one hide follows.
    QSignalSpy hidden(logic.get(), &DomainServerPickerLogic::hideRequested);
    bool ran = false;
    // The fake calls this from within getContainers, so each command below arrives while
    // treeviewAD_Expand is still running. It is set after Form_Load so that reading the root does
    // not trigger it.
    directory->duringSearch = [&](const QString&) {
        ran = true;
        EXPECT_TRUE(logic->busy());
        EXPECT_FALSE(logic->OKButton_Click());
        EXPECT_FALSE(logic->CancelButton_Click());
        logic->comboDomainList_Click(1);
        logic->treeviewAD_Expand(users);
        logic->treeviewAD_NodeClick(users);
        // The close box is refused for the moment but remembered, unlike the other commands, which
        // are dropped.
        EXPECT_FALSE(logic->closeBox());
        EXPECT_TRUE(hidden.isEmpty());
    };
    logic->treeviewAD_Expand(sales);
    // Without this the test would pass unnoticed if no search took place, since the checks above
    // would not run.
    ASSERT_TRUE(ran);

    EXPECT_EQ(logic->domainText(), QStringLiteral("corp.example"));
    EXPECT_EQ(childTexts(sales), QStringList{QStringLiteral("OU=Europe")});
    // The expansion and click on Users were not queued: its path was not searched and the tag is
    // still empty.
    EXPECT_EQ(directory->searched.count(kUsers), 0);
    EXPECT_EQ(mvx::strNodeTag, QString());
    // The close that came in meanwhile is carried out as Cancel once the read has finished.
    EXPECT_FALSE(logic->busy());
    ASSERT_EQ(hidden.size(), 1);
    EXPECT_FALSE(hidden.at(0).at(0).toBool());
    EXPECT_TRUE(mvx::fPickerCancelled);
}

TEST_F(ADPicker, TracesStayBalanced)
{
    logic->Form_Load();
    logic->treeviewAD_Expand(child(root(), QStringLiteral("OU=Sales")));
    logic->treeviewAD_NodeClick(root());
    logic->comboDomainList_Click(1);
    // A depth of 0 means that every procedure that logged its entry also logged its exit.
    EXPECT_EQ(mvx::gLog().depth(), 0);
    for (const char* tag : {"[dlgDomainServerPicker]Form_Load", "[dlgDomainServerPicker]Initialize",
                            "[dlgDomainServerPicker]comboDomainList_Click", "initADTreeview", "treeviewAD_Expand",
                            "expandTreeviewNode", "treeviewAD_NodeClick"}) {
        SCOPED_TRACE(tag);
        // Checks that each procedure wrote something, as a depth of 0 would also result from no
        // tracing at all.
        EXPECT_FALSE(textsOf(QLatin1String(tag)).isEmpty());
    }
}

} // namespace
