// The notifier calls after a move: version gates, a fresh server component per call, errors logged
// and never raised, and the stand-in notifier's journal.
#include "platform/com/ComponentRegistry.h"
#include "server/notifier/NotifierCalls.h"
#include "servercomponents/notifier/NotifierJournal.h"
#include "tests/unit/serversupport/ServerTestSupport.h"

namespace {

using platform::ComError;
using Outcome = mvx::NotifierOutcome;

const QString kVersionKey = QStringLiteral("Software\\Telvanor\\");
const QString kComponents = QStringLiteral("SOFTWARE\\Movarex Platform\\Components");
const QString kRemoveWarning =
    QStringLiteral("This method is only available in 4.0(4) or greater.  See the help file for more information.");
const QString kResyncWarning =
    QStringLiteral("This method is only available in 4.0(3) or greater.  See the help file for more information.");
// The tags as the log's tag column holds them (cut at its width).
const QString kRemoveTag = QStringLiteral("([mdlOndrelDatabase]removeMovedSubscriberNotif)");
const QString kResyncTag = QStringLiteral("([mdlOndrelDatabase]resyncMovedSubscriberNotif)");

// What the fake server and its notifiers were asked, shared by every instance.
struct Calls {
    // Counts the servers constructed, so it shows whether a component was created even when no
    // service was asked for.
    int servers = 0;
    QStringList services;
    QStringList notifications;  // "remove:<id>" / "resync:<id>"
    // Faults to play.
    bool serviceFails = false;
    // The request succeeds but yields a null pointer, unlike serviceFails, which throws.
    bool serviceIsNothing = false;
    bool notifierFails = false;
};

class FakeNotifier : public mvx::INotifier {
public:
    explicit FakeNotifier(Calls& calls) : calls_(calls) {}
    void ResyncSubscriber(const QString& id) override { record(QStringLiteral("resync:") + id); }
    void RemoveSubscriber(const QString& id) override { record(QStringLiteral("remove:") + id); }

private:
    // The fault is thrown before the call is noted, so notifications holds only calls that went
    // through.
    void record(const QString& call)
    {
        if (calls_.notifierFails)
            throw ComError(qint32(0x80040201u), QStringLiteral("The notifier is not running."));
        calls_.notifications << call;
    }
    Calls& calls_;
};

class FakeServer : public mvx::INotifierServer {
public:
    // Holds a reference and no copy: a server lives for one call only, while the counts must
    // outlast it.
    explicit FakeServer(Calls& calls) : calls_(calls) { ++calls_.servers; }
    // The name is noted before a fault is played, so a failed request is recorded as well. When
    // both faults are set, the throw wins.
    platform::ComObjectPtr GetService(const QString& name) override
    {
        calls_.services << name;
        if (calls_.serviceFails)
            throw ComError(platform::comcode::InvalidArg, QStringLiteral("No such service."));
        if (calls_.serviceIsNothing)
            return nullptr;
        return std::make_shared<FakeNotifier>(calls_);
    }

private:
    Calls& calls_;
};

class NotifierTest : public servertest::ServerTest {
protected:
    // The component registry is shared by the whole process, so each test starts by emptying it,
    // after the base fixture has been set up.
    void SetUp() override
    {
        ServerTest::SetUp();
        platform::componentRegistry().clear();
    }
    void TearDown() override
    {
        // The registered factory points at this fixture and must not outlive it.
        platform::componentRegistry().clear();
        // An environment variable lasts as long as the process; left set, it would send the
        // journal of a later test elsewhere.
        qunsetenv(mvx::kNotifierJournalVariable);
        ServerTest::TearDown();
    }

    // Each number packs two parts into its upper and lower 16 bits. 0x40000 with 0x20009 is
    // version 4.0, build 2, revision 9.
    void setVersion(quint32 version, quint32 build)
    {
        setDword(kVersionKey, QStringLiteral("Version Number"), version);
        setDword(kVersionKey, QStringLiteral("Build Number"), build);
    }
    // The default argument is worked out anew at each call, so it follows the class id setting of
    // that moment.
    void installFake(const QString& classId = mvx::notifierServerClassId())
    {
        // The factory makes a new server for every creation, and captures the fixture so that all
        // of them share its calls.
        platform::componentRegistry().registerClass(QString(), classId,
                                                    [this] { return std::make_shared<FakeServer>(calls); });
    }
    QStringList errorLines(const QString& tag) { return logLinesWith({QStringLiteral("ERROR"), tag}); }

    Calls calls;
};

TEST_F(NotifierTest, EachCallIsGatedByItsOwnServerVersion)
{
    installFake();
    struct Case {
        quint32 version, build;
        bool removes, resyncs;
    };
    // The cases lie on both sides of the two limits. 4.0(2.9) is below both, since its build 2 is
    // under 3 whatever the revision; 4.0(3) opens the resync alone. 5.2(1) passes both although
    // its build is only 1, because the major number decides first.
    const Case cases[] = {
        {0x30001, 0x10000, false, false},  // 3.1(1)
        {0x40000, 0x20009, false, false},  // 4.0(2.9)
        {0x40000, 0x30000, false, true},   // 4.0(3)
        {0x40000, 0x40000, true, true},    // 4.0(4)
        {0x50002, 0x10000, true, true},    // 5.2(1)
    };
    for (const Case& c : cases) {
        // Reset in place: the factory reaches this same member through the fixture, so the servers
        // write to the emptied object.
        calls = Calls();
        setVersion(c.version, c.build);
        const QString label = QString::number(c.version, 16) + u'/' + QString::number(c.build, 16);
        // The log keeps growing through the loop, so the warnings already there are counted now
        // and subtracted below.
        const int removeWarnings = logLinesWith({QStringLiteral("Warning"), kRemoveTag, kRemoveWarning}).size();
        const int resyncWarnings = logLinesWith({QStringLiteral("Warning"), kResyncTag, kResyncWarning}).size();

        const auto outcome = [](bool made) { return made ? Outcome::Done : Outcome::NotAvailable; };
        EXPECT_EQ(mvx::removeMovedSubscriberNotifier(QStringLiteral("{S-1}")), outcome(c.removes)) << qPrintable(label);
        EXPECT_EQ(mvx::resyncMovedSubscriberNotifier(QStringLiteral("{S-1}")), outcome(c.resyncs)) << qPrintable(label);

        // The removal comes first because it is called first. When both gates are closed the list
        // stays empty.
        QStringList expected;
        if (c.removes)
            expected << QStringLiteral("remove:{S-1}");
        if (c.resyncs)
            expected << QStringLiteral("resync:{S-1}");
        EXPECT_EQ(calls.notifications, expected) << qPrintable(label);
        // A fresh component for every call that is made, asked for the "Notifier" service.
        EXPECT_EQ(calls.servers, expected.size()) << qPrintable(label);
        EXPECT_EQ(calls.services, QStringList(expected.size(), QStringLiteral("Notifier"))) << qPrintable(label);
        EXPECT_EQ(logLinesWith({QStringLiteral("Warning"), kRemoveTag, kRemoveWarning}).size() - removeWarnings,
                  c.removes ? 0 : 1)
            << qPrintable(label);
        EXPECT_EQ(logLinesWith({QStringLiteral("Warning"), kResyncTag, kResyncWarning}).size() - resyncWarnings,
                  c.resyncs ? 0 : 1)
            << qPrintable(label);
    }
    // A version that is too old is a warning and not an error.
    EXPECT_TRUE(errorLines(QStringLiteral("Notifier")).isEmpty());
    EXPECT_EQ(mvx::gLog().depth(), 0);
}

TEST_F(NotifierTest, FaultsAreLoggedWithTheLineAndTheCallerGoesOn)
{
    // High enough for both calls, so only the faults can stop them.
    setVersion(0x40000, 0x40000);
    struct Case {
        const char* name;
        bool installed, serviceFails, serviceIsNothing, notifierFails;
        QStringList errors;  // the error texts logged, in order
    };
    const QString notSet = QStringLiteral("Err.Number = 91 Err.Description = Object variable or With block variable "
                                          "not set Line: 0");
    // A fault does not end the procedure, so the steps after it fail in turn. Without the
    // component there are three errors: the creation, then error 91 for asking an unset server for
    // its service, then 91 again for calling an unset notifier. A refused service leaves two, a
    // null service one, and a refusing notifier one. That last number is 0x80040201 read as a
    // signed 32-bit value.
    const Case cases[] = {
        {"not installed", false, false, false, false,
         {QStringLiteral("Err.Number = ") + QString::number(platform::comcode::ClassNotRegistered) +
              QStringLiteral(" Err.Description = Class not registered Line: 0"),
          notSet, notSet}},
        {"no such service", true, true, false, false,
         {QStringLiteral("Err.Number = ") + QString::number(platform::comcode::InvalidArg) +
              QStringLiteral(" Err.Description = No such service. Line: 0"),
          notSet}},
        {"service is nothing", true, false, true, false, {notSet}},
        {"notifier refuses", true, false, false, true,
         {QStringLiteral("Err.Number = -2147220991 Err.Description = The notifier is not running. Line: 0")}},
    };
    for (const Case& c : cases) {
        // Each case decides for itself whether the component is installed, so the registration of
        // the case before must go.
        platform::componentRegistry().clear();
        if (c.installed)
            installFake();
        calls = Calls();
        calls.serviceFails = c.serviceFails;
        calls.serviceIsNothing = c.serviceIsNothing;
        calls.notifierFails = c.notifierFails;
        // The lines of earlier cases stay in the log; this count lets the new ones be cut off
        // below.
        const int before = errorLines(kRemoveTag).size();

        // Every fault gives the same outcome and no exception; which one it was can be seen only
        // in the log.
        EXPECT_EQ(mvx::removeMovedSubscriberNotifier(QStringLiteral("{S-2}")), Outcome::Failed) << c.name;

        const QStringList lines = errorLines(kRemoveTag).mid(before);
        // Must stop the test on a mismatch, since the loop indexes the expected errors by the
        // number of logged lines.
        ASSERT_EQ(lines.size(), c.errors.size()) << c.name;
        // Only the end of each line is compared, from the error number on.
        for (int i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].endsWith(c.errors[i])) << c.name << ": " << qPrintable(lines[i]);
        EXPECT_TRUE(calls.notifications.isEmpty()) << c.name;
        EXPECT_EQ(mvx::gLog().depth(), 0) << c.name;
        EXPECT_TRUE(logLinesWith({QStringLiteral("Error count exceeded")}).isEmpty());
    }
}

TEST_F(NotifierTest, TheClassIdIsTheDeploymentsSetting)
{
    setVersion(0x40000, 0x40000);
    const QString deployed = QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    // Registered under the deployed id alone, so a call that uses any other id finds no component.
    installFake(deployed);
    // Not under the default class id: the component is not there.
    EXPECT_EQ(mvx::resyncMovedSubscriberNotifier(QStringLiteral("{S-3}")), Outcome::Failed);
    setText(kComponents, QString::fromLatin1(mvx::kNotifierClassIdSetting), deployed);
    EXPECT_EQ(mvx::notifierServerClassId(), deployed);
    // Only the setting has changed since the failed call, so the class id is read again for each
    // call.
    EXPECT_EQ(mvx::resyncMovedSubscriberNotifier(QStringLiteral("{S-3}")), Outcome::Done);
    // One entry only: the call that failed before left nothing here.
    EXPECT_EQ(calls.notifications, QStringList{QStringLiteral("resync:{S-3}")});
}

TEST_F(NotifierTest, StandInJournalsEachCallInOrder)
{
    setVersion(0x40000, 0x40000);
    // No fake is installed in this test; the calls reach the notifier that writes the journal.
    mvx::registerNotifier();
    // The default journal lies in the program folder.
    EXPECT_EQ(mvx::notifierJournalPath(), path(QStringLiteral("NOTIFIER.JOURNAL")));
    // A tab, a percent sign and a line break could all upset a file of one line per entry, so this
    // id must come back unchanged.
    const QString awkward = QStringLiteral("{id with\ttab, 100% and\nnew line}");

    EXPECT_EQ(mvx::removeMovedSubscriberNotifier(QStringLiteral("{S-4}")), Outcome::Done);
    EXPECT_EQ(mvx::resyncMovedSubscriberNotifier(QStringLiteral("{S-4}")), Outcome::Done);
    EXPECT_EQ(mvx::removeMovedSubscriberNotifier(awkward), Outcome::Done);

    const QList<mvx::NotifierJournalEntry> entries = mvx::readNotifierJournal();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].operation, QStringLiteral("remove"));
    EXPECT_EQ(entries[0].subscriberObjectId, QStringLiteral("{S-4}"));
    EXPECT_EQ(entries[1].operation, QStringLiteral("resync"));
    EXPECT_EQ(entries[2].subscriberObjectId, awkward);
    // Not strictly less, since the calls may fall on the same time.
    EXPECT_LE(entries[0].time, entries[2].time);
    // Three line breaks for three entries, although the third id contains one itself: it is not
    // written raw.
    EXPECT_EQ(servertest::readBytes(mvx::notifierJournalPath()).count('\n'), 3);

    // The environment names another journal; one that cannot be written is an error of the call.
    const QString elsewhere = path(QStringLiteral("other/journal.txt"));
    QDir().mkpath(path(QStringLiteral("other")));
    // Set between two calls and obeyed by the next one, so the path is looked up for each call.
    qputenv(mvx::kNotifierJournalVariable, elsewhere.toUtf8());
    EXPECT_EQ(mvx::resyncMovedSubscriberNotifier(QStringLiteral("{S-5}")), Outcome::Done);
    EXPECT_EQ(mvx::readNotifierJournal(elsewhere).size(), 1);
    // A file stands where the journal's folder would be.
    qputenv(mvx::kNotifierJournalVariable, path(QStringLiteral("NOTIFIER.JOURNAL/x")).toUtf8());
    // The failed write reaches the caller as an outcome and one log line, like the faults of the
    // fake notifier.
    EXPECT_EQ(mvx::resyncMovedSubscriberNotifier(QStringLiteral("{S-6}")), Outcome::Failed);
    EXPECT_EQ(logLinesWith({QStringLiteral("ERROR"), kResyncTag, QStringLiteral("The notifier journal cannot be written")})
                  .size(),
              1);
    // The first journal still has its three entries, so neither {S-5} nor {S-6} was added to it.
    EXPECT_EQ(mvx::readNotifierJournal(path(QStringLiteral("NOTIFIER.JOURNAL"))).size(), 3);
}

} // namespace
