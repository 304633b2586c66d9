// Settings files written and read entry by entry.
#include "platform/profile/ProfileString.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Writes entries to a settings file in a temporary folder and compares the whole file byte by
// byte, so that line ends, encoding and order count as much as the values. write() goes through
// the fixture's file and error, setBytes() lays down a file to start from, and bytes() reads the
// outcome. The folder belongs to one test, so the file is missing until that test first writes it.
class ProfileStringTest : public ::testing::Test {
protected:
    QByteArray bytes() const
    {
        QFile f(file);
        // The marker keeps a file that is not there apart from one that is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void setBytes(const QByteArray& b) const
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(b);
    }
    // An absent value removes the key and an absent key removes the whole section. An empty text
    // is neither of these.
    bool write(const QString& section, const std::optional<QString>& key, const std::optional<QString>& value)
    {
        return platform::writePrivateProfileString(section, key, value, file, &error);
    }

    QTemporaryDir dir;
    // Built from dir, which therefore has to be declared first.
    QString file = dir.filePath(QStringLiteral("settings.ini"));
    QString error;
};

TEST_F(ProfileStringTest, EntriesGoIntoTheirSectionsInOrderWithCrLfAndAnsi)
{
    ASSERT_TRUE(write(QStringLiteral("Main"), QStringLiteral("Server"), QStringLiteral("Zürich")));
    ASSERT_TRUE(write(QStringLiteral("Main"), QStringLiteral("Path"), QStringLiteral("\"/opt/a b\"")));
    ASSERT_TRUE(write(QStringLiteral("Other"), QStringLiteral("One"), QStringLiteral("1")));
    // Back into the first section: after its last entry, ahead of the next section.
    ASSERT_TRUE(write(QStringLiteral("main"), QStringLiteral("Level"), QStringLiteral("3")));
    // An existing key keeps its place; names compare without case.
    ASSERT_TRUE(write(QStringLiteral("MAIN"), QStringLiteral("server"), QStringLiteral("Genève")));
    // \xE8 is è as one byte, where UTF-8 would take two. The key takes the spelling of the latest
    // write (server), while the section keeps its first one ([Main]).
    EXPECT_EQ(bytes(), QByteArray("[Main]\r\nserver=Gen\xE8ve\r\nPath=\"/opt/a b\"\r\nLevel=3\r\n\r\n"
                                  "[Other]\r\nOne=1\r\n"));

    // Reading takes one pair of quotes off and finds names in any case.
    EXPECT_EQ(platform::getPrivateProfileString(QStringLiteral("main"), QStringLiteral("PATH"), {}, file),
              QStringLiteral("/opt/a b"));
    EXPECT_EQ(platform::getPrivateProfileString(QStringLiteral("Main"), QStringLiteral("Server"), {}, file),
              QStringLiteral("Genève"));
    // Server stands only in [Main], so the search must stop at the end of [Other] and give the
    // default.
    EXPECT_EQ(platform::getPrivateProfileString(QStringLiteral("Other"), QStringLiteral("Server"), QStringLiteral("-"),
                                                file),
              QStringLiteral("-"));
}

TEST_F(ProfileStringTest, ForeignLinesAreKeptAndRemovalsTakeOnlyTheirEntries)
{
    setBytes("; written by hand\n[A]\nx = 1\n\n[B]\ny=2\nz=3\n");
    ASSERT_TRUE(write(QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("9")));
    ASSERT_TRUE(write(QStringLiteral("B"), QStringLiteral("y"), std::nullopt));
    // Removing from a section that is not there succeeds and must not create it.
    ASSERT_TRUE(write(QStringLiteral("Gone"), QStringLiteral("k"), std::nullopt));
    // "x = 1" is found as key x despite its spaces and is rewritten as X=9. The comment and z=3
    // keep their text, but all line ends become CR LF.
    EXPECT_EQ(bytes(), QByteArray("; written by hand\r\n[A]\r\nX=9\r\n\r\n[B]\r\nz=3\r\n"));
    // The empty line after the section goes with it.
    ASSERT_TRUE(write(QStringLiteral("A"), std::nullopt, std::nullopt));
    EXPECT_EQ(bytes(), QByteArray("; written by hand\r\n[B]\r\nz=3\r\n"));
}

TEST_F(ProfileStringTest, WhatCannotStandOnOneLineIsRefusedAndTheFileKept)
{
    setBytes("[A]\r\nk=v\r\n");
    struct Case {
        QString section;
        std::optional<QString> key;
        std::optional<QString> value;
    };
    // Written out, these would read back as something else: a line break starts a new line, "k=x"
    // reads as key k, and "[B]" reads as a section. The empty key must be refused too, not taken
    // for the absent key that removes a section.
    const Case cases[] = {
        {QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("two\r\nlines")},
        {QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("line\nfeed")},
        {QStringLiteral("A"), QStringLiteral("k=x"), QStringLiteral("v")},
        {QStringLiteral("A"), QStringLiteral("k\r"), QStringLiteral("v")},
        {QStringLiteral("A"), QStringLiteral("[B]"), QStringLiteral("v")},
        {QStringLiteral("A"), QString(), QStringLiteral("v")},
        {QStringLiteral("A]x"), QStringLiteral("k"), QStringLiteral("v")},
        {QString(), QStringLiteral("k"), QStringLiteral("v")},
    };
    for (const Case& c : cases) {
        // Cleared so that the text of the case before cannot satisfy the check.
        error.clear();
        EXPECT_FALSE(write(c.section, c.key, c.value)) << c.section.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(bytes(), QByteArray("[A]\r\nk=v\r\n"));

    // A folder that does not exist cannot hold the file.
    EXPECT_FALSE(platform::writePrivateProfileString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("v"),
                                                     dir.filePath(QStringLiteral("no/such.ini")), &error));
}

} // namespace
