// The server engine judges a notifier step by the server version it read for that call: a call
// that this version lacks is nothing to do, a call that it has and that fails is a failed step,
// whatever the registry says afterwards.
#include "platform/com/ComError.h"
#include "platform/com/ComponentRegistry.h"
#include "servercomponents/notifier/Notifier.h"
#include "tests/unit/serversupport/ServerTestSupport.h"
#include "windows/migration/MigrationEngine.h"

#include <functional>

namespace {

const QString kVersionKey = QStringLiteral("Software\\Telvanor\\");

// A notifier that takes every call, or refuses it; before it answers it may run a side effect
// (the server being changed under the call).
struct NotifierScript {
    bool fails = false;
    std::function<void()> whileCalled;
    QStringList calls;
};

class ScriptedNotifier : public mvx::INotifier {
public:
    explicit ScriptedNotifier(NotifierScript& script) : script_(script) {}
    void ResyncSubscriber(const QString& id) override { answer(QStringLiteral("resync:") + id); }
    void RemoveSubscriber(const QString& id) override { answer(QStringLiteral("remove:") + id); }

private:
    void answer(const QString& call)
    {
        script_.calls << call;
        if (script_.whileCalled)
            script_.whileCalled();
        if (script_.fails)
            throw platform::ComError(qint32(0x80040201u), QStringLiteral("The notifier is not running."));
    }
    NotifierScript& script_;
};

class ScriptedServer : public mvx::INotifierServer {
public:
    explicit ScriptedServer(NotifierScript& script) : script_(script) {}
    platform::ComObjectPtr GetService(const QString&) override { return std::make_shared<ScriptedNotifier>(script_); }

private:
    NotifierScript& script_;
};

class NotifierStepTest : public servertest::ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        platform::componentRegistry().clear();
        platform::componentRegistry().registerClass(QString(), mvx::notifierServerClassId(),
                                                    [this] { return std::make_shared<ScriptedServer>(script); });
    }
    void TearDown() override
    {
        platform::componentRegistry().clear();
        ServerTest::TearDown();
    }
    void setVersion(quint32 version, quint32 build)
    {
        registry.denyRead(kVersionKey, false);
        setDword(kVersionKey, QStringLiteral("Version Number"), version);
        setDword(kVersionKey, QStringLiteral("Build Number"), build);
    }

    NotifierScript script;
};

TEST_F(NotifierStepTest, TheVersionReadForACallDecidesBothTheCallAndItsOutcome)
{
    mvx::ServerMigrationEngine engine({}, {});
    enum Version { Below, Build3, Build4, Unreadable };
    const struct {
        Version version;
        bool fails;
        bool removeDone, resyncDone;
        QStringList calls;
    } cases[] = {
        {Below, false, true, true, {}},  // 3.1(1): neither call exists
        {Below, true, true, true, {}},
        {Build3, false, true, true, {QStringLiteral("resync:{S-1}")}},
        {Build3, true, true, false, {QStringLiteral("resync:{S-1}")}},
        {Build4, false, true, true, {QStringLiteral("remove:{S-1}"), QStringLiteral("resync:{S-1}")}},
        {Build4, true, false, false, {QStringLiteral("remove:{S-1}"), QStringLiteral("resync:{S-1}")}},
        // An unreadable version reads as 0.0(0.0): like a server without either call.
        {Unreadable, false, true, true, {}},
        {Unreadable, true, true, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << (c.fails ? " failing" : " taking the call"));
        script = NotifierScript();
        script.fails = c.fails;
        switch (c.version) {
        case Below: setVersion(0x30001, 0x10000); break;
        case Build3: setVersion(0x40000, 0x30000); break;
        case Build4: setVersion(0x40000, 0x40000); break;
        case Unreadable:
            setVersion(0x40000, 0x40000);
            registry.denyRead(kVersionKey);
            break;
        }
        EXPECT_EQ(engine.removeMovedSubscriberNotifier(QStringLiteral("{S-1}")), c.removeDone);
        EXPECT_EQ(engine.resyncMovedSubscriberNotifier(QStringLiteral("{S-1}")), c.resyncDone);
        EXPECT_EQ(script.calls, c.calls);
    }
}

// The server changes under a call that fails (downgraded, or its version no longer readable): the
// call was made on a server that has it, so the step failed.
TEST_F(NotifierStepTest, AFailedCallStaysFailedWhenTheVersionChangesUnderIt)
{
    mvx::ServerMigrationEngine engine({}, {});
    const std::function<void()> changes[] = {
        [this] { setVersion(0x30001, 0x10000); },
        [this] { registry.denyRead(kVersionKey); },
    };
    for (const auto& change : changes) {
        setVersion(0x40000, 0x40000);
        script = NotifierScript();
        script.fails = true;
        script.whileCalled = change;
        EXPECT_FALSE(engine.removeMovedSubscriberNotifier(QStringLiteral("{S-1}")));
        setVersion(0x40000, 0x40000);
        EXPECT_FALSE(engine.resyncMovedSubscriberNotifier(QStringLiteral("{S-1}")));
        EXPECT_EQ(script.calls.size(), 2);
    }
}

} // namespace
