// Removal of a moved subscriber's old directory object: which component, which arguments, what is
// refused, and that failures are logged while the caller goes on.
#include "platform/com/ComponentRegistry.h"
#include "platform/database/DataSource.h"
#include "server/database/mdlOndrelDatabase.h"
#include "server/removal/mdlQelRemoval.h"
#include "servercomponents/dsobjects/DSObject.h"
#include "servercomponents/serverdb/SampleData.h"
#include "tests/unit/serversupport/ServerTestSupport.h"

namespace {

using platform::ComError;
using platform::ComValue;

const QString kDataSource = QStringLiteral("ONDRELSRV");
const QString kTag = QStringLiteral("[mdlQel]removeSubscriber");
// No subscriber in the created database is bound to this id, so removing it is allowed as long as
// the database can be asked.
const QString kUnboundId = QStringLiteral("00112233445566778899aabbccddeeff");

// One recorded call, with its arguments copied so they can be checked after the component is gone.
struct RemoveCall {
    QString progId;
    qint16 kind = 0;
    ComValue directoryId, tags, values;
};

// Stands in for both components. It refers to the fixture's list and failure instead of copying
// them, so a failure set after install() still takes effect and all instances record into one
// list.
class FakeDSObject : public mvx::IDSObject {
public:
    FakeDSObject(QString progId, QList<RemoveCall>& calls, std::optional<ComError>& failure)
        : progId_(std::move(progId)), calls_(calls), failure_(failure)
    {
    }
    void Remove(qint16 nKind, const ComValue& vDirectoryId, ComValue& vTags, ComValue& vValues) override
    {
        // Recorded before the throw, so a refused call is in the list too.
        calls_ << RemoveCall{progId_, nKind, vDirectoryId, vTags, vValues};
        if (failure_)
            throw *failure_;
    }

private:
    QString progId_;
    QList<RemoveCall>& calls_;
    std::optional<ComError>& failure_;
};

class RemovalTest : public servertest::ServerTest {
protected:
    // The database file has to exist and the data source's registry values have to point to it
    // before openOndrelDB can find it by name. A failed assertion here keeps the test body from
    // running.
    void SetUp() override
    {
        ServerTest::SetUp();
        platform::componentRegistry().clear();
        const QString file = path(QStringLiteral("ondrel.db"));
        mvx::createServerDatabase(file, mvx::SchemaGeneration::New, {});
        const QString key = platform::DataSourceSettings::registryKey(kDataSource);
        setText(key, QStringLiteral("Driver"), QStringLiteral("QSQLITE"));
        setText(key, QStringLiteral("File"), file);
        ASSERT_TRUE(mvx::openOndrelDB(mvx::gConn(), kDataSource));
    }
    void TearDown() override
    {
        mvx::gConn().close();
        // The component registry is shared by the whole process and the factories hold a pointer
        // to this fixture, so they must not survive it.
        platform::componentRegistry().clear();
        ServerTest::TearDown();
    }
    // Not part of SetUp, so that a test can also run with no component registered.
    void install()
    {
        for (const char* progId : {mvx::kDSADProgId, mvx::kDSEx55ProgId}) {
            const QString id = QString::fromLatin1(progId);
            platform::componentRegistry().registerClass(
                id, QString(), [this, id] { return std::make_shared<FakeDSObject>(id, calls, failure); });
        }
    }
    // The log keeps growing during a test, so the counts checked on these lines add up over
    // successive calls.
    QStringList errorLines() { return logLinesWith({QStringLiteral("ERROR"), kTag}); }

    QList<RemoveCall> calls;
    std::optional<ComError> failure;
};

TEST_F(RemovalTest, TheMessageStoreChoosesTheComponentAndTheFlagTheArguments)
{
    install();
    struct Case {
        bool exchange2000, remove;
        const char* progId;
    };
    // All four combinations: the first flag decides only the component, the second only the
    // arguments.
    const Case cases[] = {
        {true, false, mvx::kDSADProgId},
        {true, true, mvx::kDSADProgId},
        {false, false, mvx::kDSEx55ProgId},
        {false, true, mvx::kDSEx55ProgId},
    };
    for (const Case& c : cases) {
        calls.clear();
        mvx::fExchange2000 = c.exchange2000;
        EXPECT_TRUE(mvx::removeSubscriber(kUnboundId, c.remove));
        ASSERT_EQ(calls.size(), 1);
        const RemoveCall& call = calls[0];
        EXPECT_EQ(call.progId, QString::fromLatin1(c.progId));
        EXPECT_EQ(call.kind, 1);
        EXPECT_EQ(call.directoryId, ComValue(kUnboundId));
        if (c.remove) {
            // Tags and values travel as two arrays of equal length, one entry each here; without
            // the flag both stay empty.
            EXPECT_EQ(call.tags, ComValue::array({ComValue(qint32(0x619A000B))}));
            EXPECT_EQ(call.values, ComValue::array({ComValue(true)}));
        } else {
            EXPECT_TRUE(call.tags.isEmpty());
            EXPECT_TRUE(call.values.isEmpty());
        }
    }
    EXPECT_TRUE(errorLines().isEmpty());
    EXPECT_EQ(mvx::gLog().depth(), 0);
}

TEST_F(RemovalTest, FailuresAreLoggedAndNothingIsRaised)
{
    // Not installed: the creation and the removal are both logged.
    EXPECT_FALSE(mvx::removeSubscriber(kUnboundId, true));
    QStringList errors = errorLines();
    // The failed creation does not end the routine: it goes on to call the object it never got,
    // which gives the second error, number 91.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Err.Description = Invalid class string")));
    EXPECT_TRUE(errors[1].endsWith(
        QStringLiteral("Err.Number = 91 Err.Description = Object variable or With block variable not set")));

    // The component refuses.
    install();
    // The log prints the code as a signed 32-bit number: 0x80072030 is 2147950640, and less
    // 4294967296 that is -2147016656.
    failure = ComError(qint32(0x80072030u), QStringLiteral("There is no such object on the server."));
    EXPECT_FALSE(mvx::removeSubscriber(kUnboundId, false));
    errors = errorLines();
    // Two lines from the first part plus one for the refusal, as this time the creation succeeds.
    ASSERT_EQ(errors.size(), 3);
    EXPECT_TRUE(errors[2].endsWith(
        QStringLiteral("Err.Number = -2147016656 Err.Description = There is no such object on the server.")));
    // The error paths must bring the log's depth back to 0 as well, or later calls would start at
    // the wrong level.
    EXPECT_EQ(mvx::gLog().depth(), 0);
}

TEST_F(RemovalTest, AnEmptyIdOrAnObjectASubscriberIsBoundToIsNeverTouched)
{
    install();
    const QString bound = mvx::gConn()
                              .query(QStringLiteral("SELECT DirectoryID FROM Subscriber WHERE IsSubscriber = 1"))
                              .value(0)
                              .toString();
    ASSERT_FALSE(bound.isEmpty());
    // Two ids that count as empty and three spellings of the bound one. Case and surrounding
    // blanks must not get an id past the check for bound subscribers.
    const QString cases[] = {QString(), QStringLiteral("   "), bound, bound.toUpper(), u' ' + bound};
    for (const QString& id : cases) {
        for (bool remove : {true, false}) {
            EXPECT_FALSE(mvx::removeSubscriber(id, remove)) << qPrintable(id);
        }
    }
    EXPECT_TRUE(calls.isEmpty());
    // Each id is tried with both flags: 2 empty ones give 4 lines here, and 3 bound ones give 6
    // below.
    EXPECT_EQ(logLinesWith({QStringLiteral("ERROR"), kTag, QStringLiteral("its directory id is empty")}).size(), 4);
    EXPECT_EQ(logLinesWith({QStringLiteral("ERROR"), kTag, QStringLiteral("a subscriber is bound to it")}).size(), 6);

    // Without the database the bindings cannot be checked: nothing is removed.
    mvx::gConn().close();
    // The same id is removed without trouble while the database is open, so the closed connection
    // alone causes the refusal.
    EXPECT_FALSE(mvx::removeSubscriber(kUnboundId, true));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(logLinesWith({QStringLiteral("ERROR"), kTag, QStringLiteral("cannot be read")}).size(), 1);
    EXPECT_EQ(mvx::gLog().depth(), 0);
}

} // namespace
