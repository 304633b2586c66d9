// The server components' stand-ins before they reach the directory: what they accept, what they
// refuse, how a full run counts its failures and reports progress. The directory here is one that
// cannot be reached, so anything that got as far as the network fails as "not operational".
#include "platform/com/ComError.h"
#include "platform/directory/Directory.h"
#include "servercomponents/dbsync/DirectoryDbSync.h"
#include "servercomponents/dsobjects/DirectoryDSObject.h"
#include "servercomponents/subscriberdirectory/SubscriberDirectory.h"

#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

using platform::ComError;
using platform::ComValue;
namespace dircode = platform::dircode;

// Thirty-two hex digits without hyphens, the one form of id these tests expect to be accepted;
// several bad ids below are cut from it or extended from it.
const QString kGuid = QStringLiteral("0158564d00000040800000000000000a");

// A loopback port that nothing listens on.
platform::DirectorySettings unreachableSettings()
{
    // Listening without naming a port lets the system pick a free one. The number has to be read
    // while the probe still listens, and the probe is closed afterwards so that a connection to
    // that port is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    platform::DirectorySettings s;
    s.server = QStringLiteral("127.0.0.1");
    s.port = probe.serverPort();
    probe.close();
    s.tls = platform::DirectoryTls::None;
    // Keeps a test short should the connection hang instead of being refused.
    s.timeoutSeconds = 5;
    return s;
}

// Turns the outcome of a call into one number: the code of the ComError it threw, or 0 if it
// returned. An exception of another type is not caught here and fails the test, so an expected 0
// means that the call succeeded.
qint32 codeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ComError& e) {
        return e.code();
    }
    return 0;
}

class RecordedProgress : public mvx::IDbSyncEvents {
public:
    // Appends each event in the order it arrives, so a test can compare the whole sequence and
    // would notice an extra, missing or swapped event.
    void Progress(qint32 done, qint32 total) override { seen << qMakePair(done, total); }
    QList<QPair<qint32, qint32>> seen;
};

TEST(SubscriberDirectory, OnlyAGuidTextBecomesAPath)
{
    EXPECT_EQ(mvx::directoryObjectPath(kGuid), QStringLiteral("LDAP://<GUID=") + kGuid + u'>');
    // Blanks around the id and upper-case digits are tolerated: both spellings have to give the
    // same lower-case path.
    EXPECT_EQ(mvx::directoryObjectPath(u' ' + kGuid.toUpper() + u' '), QStringLiteral("LDAP://<GUID=") + kGuid + u'>');
    // The ids miss the form in different ways: empty, 31 digits, 33 digits, a search filter, a
    // distinguished name, a GUID with hyphens. The last one is 30 digits plus two characters, so
    // its length of 32 is right and only a check of each character can refuse it before its '>'
    // closes the path early.
    for (const QString& bad : {QString(), kGuid.left(31), kGuid + u'0', QStringLiteral("*)(objectClass=*"),
                               QStringLiteral("CN=Someone,DC=movarex,DC=test"),
                               QStringLiteral("4d565801-0000-4000-8000-000000000001"),
                               kGuid.left(30) + QStringLiteral(">,")})
        EXPECT_FALSE(mvx::directoryObjectPath(bad)) << qPrintable(bad);
}

TEST(DirectoryDSObject, RefusesWhatItCannotReadAndNeverSendsABadId)
{
    platform::Directory directory(unreachableSettings());
    mvx::DirectoryDSObject object(mvx::DirectoryDSObject::Kind::ActiveDirectory, &directory);
    // The tag must be a 32-bit integer; the case "tag of 16 bits" below shows that a narrower type
    // is refused.
    const ComValue removeTags = ComValue::array({ComValue(qint32(mvx::kDeleteObjectTag))});
    const ComValue yes = ComValue::array({ComValue(true)});
    struct Case {
        const char* name;
        qint16 kind;
        ComValue id, tags, values;
        qint32 code;
    };
    // The code tells how far a call got. ServerDown means that the arguments were accepted and the
    // directory was tried; InvalidArg means that the call was refused before any connection. Empty
    // values stand for "strip", while tags and values together ask for the deletion, and giving
    // only one of the two is an error.
    const Case cases[] = {
        {"strip", 1, ComValue(kGuid), ComValue(), ComValue(), dircode::ServerDown},
        {"delete", 1, ComValue(kGuid), removeTags, yes, dircode::ServerDown},
        {"another kind", 2, ComValue(kGuid), ComValue(), ComValue(), dircode::InvalidArg},
        {"id not a text", 1, ComValue(qint32(5)), ComValue(), ComValue(), dircode::InvalidArg},
        {"id not a GUID", 1, ComValue(QStringLiteral("*")), ComValue(), ComValue(), dircode::InvalidArg},
        {"only tags", 1, ComValue(kGuid), removeTags, ComValue(), dircode::InvalidArg},
        {"delete with False", 1, ComValue(kGuid), removeTags, ComValue::array({ComValue(false)}), dircode::InvalidArg},
        {"another tag", 1, ComValue(kGuid), ComValue::array({ComValue(qint32(0x3A000008))}), yes, dircode::InvalidArg},
        {"tag of 16 bits", 1, ComValue(kGuid), ComValue::array({ComValue(qint16(11))}), yes, dircode::InvalidArg},
        {"empty arrays", 1, ComValue(kGuid), ComValue::array({}), ComValue::array({}), dircode::InvalidArg},
    };
    for (const Case& c : cases) {
        // The table is const, so Remove works on fresh copies and nothing it does to them can
        // reach the table.
        ComValue tags = c.tags;
        ComValue values = c.values;
        EXPECT_EQ(codeOf([&] { object.Remove(c.kind, c.id, tags, values); }), c.code) << c.name;
    }
}

TEST(DirectoryDbSync, OneSubscriberNeedsItsObjectIdUnderItsPropertyId)
{
    platform::Directory directory(unreachableSettings());
    QList<std::optional<QString>> asked;
    // Plays the database: it notes each id it is asked for and knows only {S-1}, whose directory
    // id is no GUID. A lookup that succeeds therefore still ends in InvalidArg, and an unknown id
    // gives an empty list, which Commit reports as Fail.
    mvx::DirectoryDbSync sync(&directory, [&](const std::optional<QString>& id) {
        asked << id;
        QList<mvx::SyncSubscriber> found;
        if (id == QStringLiteral("{S-1}"))
            found << mvx::SyncSubscriber{*id, QStringLiteral("not-a-guid"), 1, QStringLiteral("{L}"), QStringLiteral("2001")};
        return found;
    });
    const ComValue idTag(qint32(mvx::syncprop::SubscriberObjectId));
    struct Case {
        const char* name;
        ComValue ids, props;
        qint32 items;
        qint32 code;
    };
    // Property ids and values are parallel lists. In "among other properties" the object id tag is
    // at index 1, so the subscriber is taken from index 1 of the values, {S-1}, and not from "x".
    const Case cases[] = {
        // Found, but its directory id names no object: refused before the directory is asked.
        {"found", ComValue::array({idTag}), ComValue::array({ComValue("{S-1}")}), 1, dircode::InvalidArg},
        {"among other properties", ComValue::array({ComValue(qint32(1)), idTag}),
         ComValue::array({ComValue("x"), ComValue("{S-1}")}), 1, dircode::InvalidArg},
        {"not in the database", ComValue::array({idTag}), ComValue::array({ComValue("{S-9}")}), 1, dircode::Fail},
        {"no lists", ComValue(), ComValue(), 1, dircode::InvalidArg},
        {"lists of different lengths", ComValue::array({idTag}), ComValue::array({}), 1, dircode::InvalidArg},
        {"no object id", ComValue::array({ComValue(qint32(1))}), ComValue::array({ComValue("{S-1}")}), 1,
         dircode::InvalidArg},
        {"empty object id", ComValue::array({idTag}), ComValue::array({ComValue("")}), 1, dircode::InvalidArg},
        {"unknown sync items", ComValue(), ComValue(), 3, dircode::InvalidArg},
    };
    for (const Case& c : cases) {
        // Commit takes its lists and the iterator by reference, so each case gets its own
        // variables.
        ComValue ids = c.ids, props = c.props, iterator(qint16(0));
        EXPECT_EQ(codeOf([&] { sync.Commit(ids, props, c.items, iterator, 0); }), c.code) << c.name;
    }
    // Only the first three of the eight cases reach the lookup; the other five are refused on
    // their arguments alone. The ids asked for are thus {S-1}, {S-1} and {S-9}.
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[0], QStringLiteral("{S-1}"));
    EXPECT_EQ(asked[2], QStringLiteral("{S-9}"));
}

TEST(DirectoryDbSync, AFullRunWritesOnPastBadIdsAndStopsWhenTheDirectoryIsGone)
{
    platform::Directory directory(unreachableSettings());
    // Three ways to be unusable: not hex, empty, and hex but only four digits long.
    QList<mvx::SyncSubscriber> subscribers = {
        {QStringLiteral("{A}"), QStringLiteral("bad"), 1, {}, {}},
        {QStringLiteral("{B}"), QString(), 2, {}, {}},
        {QStringLiteral("{C}"), QStringLiteral("0123"), 5, {}, {}},
    };
    QList<std::optional<QString>> asked;
    // The list is captured by reference, so the changes to it further down decide what the next
    // run of the same sync object finds.
    mvx::DirectoryDbSync sync(&directory, [&](const std::optional<QString>& id) {
        asked << id;
        return subscribers;
    });
    RecordedProgress progress;
    sync.connectEvents(&progress);
    ComValue none, iterator(qint16(0));

    // Every directory id is unusable: each is passed over, the run counts them and fails at the end.
    try {
        sync.Commit(none, none, mvx::syncitems::All, iterator, 0);
        ADD_FAILURE() << "the run succeeded";
    } catch (const ComError& e) {
        EXPECT_EQ(e.code(), dircode::InvalidArg);
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("3 of 3 subscribers could not be synchronised."))) <<
            qPrintable(e.description());
        EXPECT_TRUE(e.description().contains(QStringLiteral("{A}")));
    }
    // A full run asks once, without an id, and gets everybody in one list; it does not look up
    // subscribers one by one.
    EXPECT_EQ(asked, QList<std::optional<QString>>{std::nullopt});
    // One event comes before the first subscriber and one after each, with those passed over
    // counted as done: 0, 1, 2 and 3 of 3.
    EXPECT_EQ(progress.seen, (QList<QPair<qint32, qint32>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));

    // A usable id reaches the directory, which is not there: the run stops at once.
    subscribers.prepend({QStringLiteral("{D}"), kGuid, 1, {}, {}});
    progress.seen.clear();
    EXPECT_EQ(codeOf([&] { sync.Commit(none, none, mvx::syncitems::All, iterator, 0); }), dircode::ServerDown);
    // {D} was put in front, so it is tried first and ends the run. Only the opening event, 0 of 4,
    // is seen, because the three bad ids behind it are not reached.
    EXPECT_EQ(progress.seen, (QList<QPair<qint32, qint32>>{{0, 4}}));

    // Nothing to synchronise: one event with total 0, and success.
    subscribers.clear();
    progress.seen.clear();
    EXPECT_EQ(codeOf([&] { sync.Commit(none, none, mvx::syncitems::All, iterator, 0); }), 0);
    EXPECT_EQ(progress.seen, (QList<QPair<qint32, qint32>>{{0, 0}}));
}

} // namespace
