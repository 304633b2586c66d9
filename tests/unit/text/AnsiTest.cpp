// Windows-1252 at the file boundary: one '?' for each character the code page cannot hold, and
// every other character, line ends included, byte for byte.
#include "platform/text/Ansi.h"
#include "tests/common/ansisamples/AnsiSamples.h"

#include <gtest/gtest.h>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

} // namespace

TEST(Ansi, OnlyTheUnmappableCharacterBecomesAQuestionMark)
{
    for (const ansisamples::Sample& s : ansisamples::samples()) {
        // Twice over, so a conversion that stays failed after the first '?' shows in the second line.
        const QString text = s.text + kCrLf + s.text + kCrLf;
        // The text goes in doubled and the expected bytes are doubled too, so both halves must be
        // converted alike.
        EXPECT_EQ(platform::toAnsi(text), s.ansi + "\r\n" + s.ansi + "\r\n") << s.name;
    }

    struct Case {
        const char* name;
        QString text;
        QByteArray ansi;
    };
    const Case cases[] = {
        {"empty", QString(), QByteArray()},
        {"the issue's text", QStringLiteral("a\u20ac" "b\u0416cd\u00fc\r\n"), QByteArray("a\x80" "b?cd\xfc\r\n")},
        {"lone high surrogate", QStringLiteral("x") + QChar(0xd800) + QStringLiteral("y\r\n"), QByteArray("x?y\r\n")},
        {"lone low surrogate at the end", QStringLiteral("x") + QChar(0xdc00), QByteArray("x?")},
        {"high surrogate at the end", QStringLiteral("x") + QChar(0xd83d), QByteArray("x?")},
        {"two characters outside the BMP", QString::fromUtf8("\xf0\x9f\x98\x80\xf0\x9f\x98\x81!"), QByteArray("?" "?!")},
        {"C1 controls that the code page uses for letters",
         QString(QChar(0x80)) + QChar(0x8a) + QChar(0x9f) + QStringLiteral("z"), QByteArray("?" "?" "?z")},
        {"C1 controls at the unassigned bytes keep their byte",
         QString(QChar(0x81)) + QChar(0x8d) + QChar(0x8f) + QChar(0x90) + QChar(0x9d), QByteArray("\x81\x8d\x8f\x90\x9d")},
        {"NUL and the top of Latin-1", QString(QChar(0)) + QChar(0xff) + QChar(0x100), QByteArray("\0\xff?", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::toAnsi(c.text), c.ansi) << c.name;
}

TEST(Ansi, EveryByteReadsBackToTheCodePagesCharacterAndWritesBackUnchanged)
{
    struct Case {
        unsigned char byte;
        char16_t character;
    };
    const Case cases[] = {
        {0x41, u'A'},      {0x80, u'\u20ac'}, {0x82, u'\u201a'}, {0x83, u'\u0192'}, {0x8a, u'\u0160'},
        {0x8c, u'\u0152'}, {0x8e, u'\u017d'}, {0x91, u'\u2018'}, {0x99, u'\u2122'}, {0x9c, u'\u0153'},
        {0x9e, u'\u017e'}, {0x9f, u'\u0178'}, {0xa0, u'\u00a0'}, {0xe9, u'\u00e9'}, {0xff, u'\u00ff'},
        // Bytes the code page leaves unassigned read as the control character of the same value.
        {0x81, u'\u0081'}, {0x8d, u'\u008d'}, {0x8f, u'\u008f'}, {0x90, u'\u0090'}, {0x9d, u'\u009d'},
    };
    for (const Case& c : cases) {
        const QString text = platform::fromAnsi(QByteArray(1, char(c.byte)));
        // The test must stop here if nothing was decoded, because at(0) on an empty string is out
        // of range.
        ASSERT_EQ(text.size(), 1) << int(c.byte);
        EXPECT_EQ(text.at(0).unicode(), c.character) << std::hex << int(c.byte);
    }

    // Every byte value once, NUL included. A size of 256 shows that each byte gives exactly one
    // UTF-16 unit, and the way back shows that no two bytes share a character.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString decoded = platform::fromAnsi(all);
    EXPECT_EQ(decoded.size(), 256);
    EXPECT_EQ(platform::toAnsi(decoded), all);
}
