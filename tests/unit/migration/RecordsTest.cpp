// Records of a migration read from a grid row by column key.
#include "support/common/AppError.h"
#include "windows/migration/MigrationRecords.h"

#include <QHash>
#include <gtest/gtest.h>

namespace {

using mvx::classSubData;

// Grid rows are built here as hashes from column key to text, wrapped in a CellReader and turned
// into records by readRecord under a set of keys. The reader holds its own copy of the row and
// answers nullopt for an absent column, which is a different thing from a column that is present
// but empty. One parameterised test runs the same checks over the main and the CSV key sets, so
// both must map the same columns to the same fields. Two plain tests then cover a missing column
// and the conversion of the subscriber type.
mvx::CellReader rowOf(const QHash<QString, QString>& cells)
{
    return [cells](const QString& key) -> std::optional<QString> {
        if (!cells.contains(key))
            return std::nullopt;
        return cells.value(key);
    };
}

// Every field of a grid row under the given key prefix, each with a value of its own.
QHash<QString, QString> fullRow(const QString& prefix)
{
    QHash<QString, QString> row;
    // Each value carries the name of its column, so two swapped fields show up in the comparison.
    // Under the prefix "Mail ", for example, the key "Mail Alias" holds "Alias-value".
    for (const char* field : {"DirectoryID", "SubscriberObjectID", "DisplayName", "FirstName", "LastName", "Extension",
                              "CallHandlerObjectID", "Alias", "MailboxDN", "HomeServer"})
        row.insert(prefix + QLatin1String(field), QLatin1String(field) + QStringLiteral("-value"));
    // Kept out of the loop because this column must hold a whole number: "SubscriberType-value"
    // would fail the record.
    row.insert(prefix + QStringLiteral("SubscriberType"), QStringLiteral("7"));
    return row;
}

// The key sets are held as function pointers, so they are fetched while a test runs and not while
// the parameters are being set up.
struct KeySet {
    const char* name;
    const mvx::RecordKeys& (*subscriber)();
    const mvx::RecordKeys& (*nonSubscriber)();
    const char* subscriberPrefix;
    const char* nonSubscriberPrefix;
};

class RecordsByKey : public testing::TestWithParam<KeySet> {};

TEST_P(RecordsByKey, SubscriberSideFillsEveryFieldAndMailUserSideLeavesItsOwnIdsEmpty)
{
    const KeySet& k = GetParam();
    const QString subPrefix = QLatin1String(k.subscriberPrefix);
    const QString nonSubPrefix = QLatin1String(k.nonSubscriberPrefix);
    QHash<QString, QString> subRow = fullRow(subPrefix);
    QHash<QString, QString> mailRow;
    const QHash<QString, QString> other = fullRow(nonSubPrefix);
    // The "mail " in front marks the second side's values, so a field read from the wrong side
    // cannot match. It also turns the type into "mail 7", which is no whole number.
    for (auto it = other.begin(); it != other.end(); ++it)
        mailRow.insert(it.key(), QStringLiteral("mail ") + it.value());
    // The CSV grid holds both sides in one row; the main window's grids one side each.
    if (subPrefix != nonSubPrefix) {
        // Inserting one hash into another overwrites equal keys. With different prefixes the 11
        // cells of each side stand together as 22; with equal prefixes the mail user's values
        // would replace the subscriber's, so the rows then stay apart.
        subRow.insert(mailRow);
        mailRow = subRow;
    }

    const classSubData sub = mvx::readRecord(k.subscriber(), rowOf(subRow));
    EXPECT_EQ(sub.strDirectoryID, QStringLiteral("DirectoryID-value"));
    EXPECT_EQ(sub.strObjectId, QStringLiteral("SubscriberObjectID-value"));
    EXPECT_EQ(sub.strDisplayName, QStringLiteral("DisplayName-value"));
    EXPECT_EQ(sub.strFirstName, QStringLiteral("FirstName-value"));
    EXPECT_EQ(sub.strLastName, QStringLiteral("LastName-value"));
    // The column and the field have different names here: Extension fills strDTMFAccessID, as
    // HomeServer fills strMailServer below.
    EXPECT_EQ(sub.strDTMFAccessID, QStringLiteral("Extension-value"));
    EXPECT_EQ(sub.strCallHandlerObjectID, QStringLiteral("CallHandlerObjectID-value"));
    EXPECT_EQ(sub.strAlias, QStringLiteral("Alias-value"));
    EXPECT_EQ(sub.nSubscriberType, 7);
    EXPECT_EQ(sub.strMailboxDN, QStringLiteral("MailboxDN-value"));
    EXPECT_EQ(sub.strMailServer, QStringLiteral("HomeServer-value"));

    const classSubData target = mvx::readRecord(k.nonSubscriber(), rowOf(mailRow));
    EXPECT_EQ(target.strDirectoryID, QStringLiteral("mail DirectoryID-value"));
    EXPECT_EQ(target.strDisplayName, QStringLiteral("mail DisplayName-value"));
    EXPECT_EQ(target.strFirstName, QStringLiteral("mail FirstName-value"));
    EXPECT_EQ(target.strLastName, QStringLiteral("mail LastName-value"));
    EXPECT_EQ(target.strDTMFAccessID, QStringLiteral("mail Extension-value"));
    EXPECT_EQ(target.strAlias, QStringLiteral("mail Alias-value"));
    EXPECT_EQ(target.strMailboxDN, QStringLiteral("mail MailboxDN-value"));
    EXPECT_EQ(target.strMailServer, QStringLiteral("mail HomeServer-value"));
    // Not read from the mail user's side, even where the row has such columns.
    EXPECT_TRUE(target.strObjectId.isEmpty());
    EXPECT_TRUE(target.strCallHandlerObjectID.isEmpty());
    // Zero is the value of a field that was left alone. Had the column been read, "mail 7" would
    // have failed the record.
    EXPECT_EQ(target.nSubscriberType, 0);
}

// The prefixes end in a space because the space is part of the CSV column keys. The lambda makes
// the name the suffix of the test's name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Grids, RecordsByKey,
                         testing::Values(KeySet{"main", &mvx::mainSubscriberKeys, &mvx::mainNonSubscriberKeys, "", ""},
                                         KeySet{"csv", &mvx::csvSubscriberKeys, &mvx::csvNonSubscriberKeys, "Ondrel ",
                                                "Mail "}),
                         [](const testing::TestParamInfo<KeySet>& info) { return std::string(info.param.name); });

TEST(Records, AMissingColumnFailsTheWholeRecord)
{
    QHash<QString, QString> row = fullRow(QString());
    row.remove(QStringLiteral("MailboxDN"));
    // Caught by hand, since both the number and the text of the error are checked; the text has to
    // name the column that was missing.
    try {
        mvx::readRecord(mvx::mainSubscriberKeys(), rowOf(row));
        FAIL() << "a record without its MailboxDN column was filled";
    } catch (const mvx::AppError& e) {
        EXPECT_EQ(e.number(), mvx::kErrSubscriptOutOfRange);
        EXPECT_TRUE(e.description().contains(QStringLiteral("MailboxDN")));
    }
}

TEST(Records, SubscriberTypeIsAWholeNumberOrAFailure)
{
    // Surrounding blanks are accepted, but an empty cell is a failure and not zero. "1.5" is not
    // rounded, and "99999999999" is beyond the 2147483647 that a qint32 can hold.
    const struct {
        const char* text;
        std::optional<qint32> type;
    } cases[] = {
        {"1", 1}, {" 8 ", 8}, {"2", 2}, {"0", 0}, {"", std::nullopt}, {"Exchange", std::nullopt},
        {"1.5", std::nullopt}, {"99999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        QHash<QString, QString> row = fullRow(QString());
        row.insert(QStringLiteral("SubscriberType"), QString::fromLatin1(c.text));
        // This asks whether a type is expected at all, not whether it is nonzero, so the "0" case
        // is compared as a value.
        if (c.type) {
            EXPECT_EQ(mvx::readRecord(mvx::mainSubscriberKeys(), rowOf(row)).nSubscriberType, *c.type) << c.text;
        } else {
            EXPECT_THROW(mvx::readRecord(mvx::mainSubscriberKeys(), rowOf(row)), mvx::AppError) << c.text;
        }
    }
}

} // namespace
