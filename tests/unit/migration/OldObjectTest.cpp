// What becomes of a moved subscriber's old directory object, by type, option and answer.
#include "FakeEngine.h"
#include "tests/unit/serversupport/ServerTestSupport.h"

namespace {

class OldObjectTest : public servertest::ServerTest {
protected:
    // The lines written since the mark that hold the piece.
    QStringList newLinesWith(qsizetype mark, const QString& piece) const
    {
        return logText().mid(mark).split(QStringLiteral("\r\n")).filter(piece);
    }
};

TEST_F(OldObjectTest, TypeOptionAndAnswerChooseStripOrDelete)
{
    const QString strip = QStringLiteral("Removing object's subscriber properties from directory: jdoe Type: ");
    const QString remove = QStringLiteral("Removing object from directory: jdoe Type: ");
    const struct {
        qint32 type;
        bool option;
        std::optional<bool> answer;  // set: the confirmation is shown and answers this
        bool deleted;
        bool warned;
    } cases[] = {
        {1, false, {}, false, false},   {1, true, {}, false, false},   // Exchange: never asked, never deleted
        {2, false, {}, false, false},   {2, true, true, true, false},  // Internet: only with the option and a Yes
        {2, true, false, false, false},                                //
        {5, false, {}, true, false},    {7, false, {}, true, false},   // AMIS, Bridge, VPIM: always deleted
        {8, false, {}, true, false},    {8, true, {}, true, false},    //
        {0, true, {}, false, true},     {3, true, {}, false, true},    // not migrated: stripped, with a warning
        {-1, false, {}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " option " << c.option);
        const qsizetype mark = logText().size();
        migrationtest::FakeEngine engine;
        engine.option = c.option;
        if (c.answer)
            engine.answers.push_back(*c.answer);
        mvx::classSubData sub;
        sub.strAlias = QStringLiteral("jdoe");
        sub.strDirectoryID = QStringLiteral("0158564D000000408000000000000003");
        sub.nSubscriberType = c.type;

        EXPECT_TRUE(mvx::handleOldDirectoryObject(sub, engine, QStringLiteral("cmdMovarex_Click")));

        QStringList expected;
        if (c.answer)
            expected << QStringLiteral("confirm");
        expected << (c.deleted ? QStringLiteral("delete:") : QStringLiteral("strip:")) + sub.strDirectoryID;
        EXPECT_EQ(engine.calls, expected);

        const QString line = (c.deleted ? remove : strip) + QString::number(c.type) +
                             (c.answer == false ? QStringLiteral(" Confirm Delete: No") : QString());
        const QStringList lines = newLinesWith(mark, QStringLiteral("Removing object"));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].endsWith(line)) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(QStringLiteral("cmdMovarex_Click")));
        const QStringList warnings = newLinesWith(mark, QStringLiteral("not a migrated type"));
        EXPECT_EQ(warnings.size(), c.warned ? 1 : 0);
        if (c.warned) {
            EXPECT_TRUE(warnings[0].contains(QStringLiteral("Warning")));
        }
    }
}

} // namespace
