// The subscriber record's dump into the run log.
#include "server/subdata/classSubData.h"
#include "tests/unit/serversupport/ServerTestSupport.h"

namespace {

using SubDataTest = servertest::ServerTest;

// The dump's texts, in the order written.
QStringList dumpedTexts(const QStringList& lines)
{
    // Reduces each log line to what follows the method's tag, so that the comparison does not
    // depend on what the log writes before it. Each line must also have been logged as Info.
    QStringList texts;
    const QString tag = QStringLiteral("[classSubData]dumpValues) ");
    for (const QString& line : lines) {
        EXPECT_TRUE(line.contains(QStringLiteral(" Info:"))) << line.toStdString();
        // The position of the tag plus its length is where the text starts; spaces after the tag
        // that belong to the text are kept.
        texts << line.mid(line.indexOf(tag) + tag.size());
    }
    return texts;
}

TEST_F(SubDataTest, DumpWritesTheTenTextsDisplayNameFirst)
{
    mvx::classSubData source;
    source.strDirectoryID = QStringLiteral("9f1c0e");
    source.strObjectId = QStringLiteral("{obj}");
    // Umlauts and the sharp s show that a name outside ASCII comes back from the log file
    // unchanged.
    source.strDisplayName = QStringLiteral("Günter Weiß");
    source.strAlias = QStringLiteral("gunter.weiss");
    source.strFirstName = QStringLiteral("Günter");
    source.strLastName = QStringLiteral("Weiß");
    source.strDTMFAccessID = QStringLiteral("10006");
    source.strCallHandlerObjectID = QStringLiteral("{ch}");
    // Set to a value on purpose: a dump that wrote the type would add a line and break the
    // comparison of the lists below.
    source.nSubscriberType = 7;
    source.strMailboxDN = QStringLiteral("/o=Org/cn=gunter.weiss");
    source.strMailServer = QStringLiteral("MAIL01");
    source.dumpValues();

    // A target record leaves the ids empty; its type is never written either.
    mvx::classSubData target;
    target.strAlias = QStringLiteral("new.user");
    target.dumpValues();

    // The pieces match the lines of both dumps, so the result is the heading and ten texts twice,
    // 22 entries, the source's before the target's.
    const QStringList texts = dumpedTexts(logLinesWith({QStringLiteral("[classSubData]dumpValues")}));
    const QString head = QStringLiteral("classSubData Dump-----------------------------------------");
    const QStringList expected = {
        head,
        QStringLiteral("strDisplayName         = Günter Weiß"),
        QStringLiteral("strDirectoryID         = 9f1c0e"),
        QStringLiteral("strObjectID            = {obj}"),
        QStringLiteral("strAlias               = gunter.weiss"),
        QStringLiteral("strFirstName           = Günter"),
        QStringLiteral("strLastName            = Weiß"),
        QStringLiteral("strDTMFAccessID        = 10006"),
        QStringLiteral("strCallHandlerObjectID = {ch}"),
        QStringLiteral("strMailboxDN           = /o=Org/cn=gunter.weiss"),
        QStringLiteral("strMailServer          = MAIL01"),
        head,
        QStringLiteral("strDisplayName         = "),
        QStringLiteral("strDirectoryID         = "),
        QStringLiteral("strObjectID            = "),
        QStringLiteral("strAlias               = new.user"),
        QStringLiteral("strFirstName           = "),
        QStringLiteral("strLastName            = "),
        QStringLiteral("strDTMFAccessID        = "),
        QStringLiteral("strCallHandlerObjectID = "),
        QStringLiteral("strMailboxDN           = "),
        QStringLiteral("strMailServer          = "),
    };
    // Comparing the whole lists fixes the order, the padding before each '=' and the blank after
    // it, which stays even when the value is empty.
    EXPECT_EQ(texts, expected);
    // The dump writes its texts without an entry line of its own.
    EXPECT_TRUE(logLinesWith({QStringLiteral("Entering"), QStringLiteral("dumpValues")}).isEmpty());
}

} // namespace
