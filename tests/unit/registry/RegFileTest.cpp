// The .reg text form: what is written, what is read back, and what a damaged file still yields.
#include "platform/registry/RegFile.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// A tree with one value for each way of writing data: dword, quoted text, default value, plain hex
// and hex with a type number. Both the exact-output test and the round trip start from it, so a
// change here also changes the expected text below.
RegistryKey sampleHive()
{
    RegistryKey root(QStringLiteral("HKEY_LOCAL_MACHINE"));
    RegistryKey& movarex = root.ensurePath({QStringLiteral("Software"), QStringLiteral("Telvanor"),
                                            QStringLiteral("Movarex")});
    movarex.setValue(QStringLiteral("Merge Messages"), RegistryValue::fromDword(0xFFFFFFFF));
    movarex.setValue(QStringLiteral("AD Search Scope"), RegistryValue::fromText(QStringLiteral("subtree")));
    // Quotes and backslashes occur in the data, and a quote in the name. The last backslash stands
    // right before the closing quote, which it would escape if it were not doubled.
    movarex.setValue(QStringLiteral("Path \"quoted\""), RegistryValue::fromText(QStringLiteral("C:\\Program \"Files\"\\")));
    // The empty name is the key's default value, written as @ instead of a quoted name.
    movarex.setValue(QString(), RegistryValue::fromText(QString()));
    movarex.setValue(QStringLiteral("Blob"), RegistryValue::fromBinary(QByteArray::fromHex("00ff10")));
    // Passing false leaves off the terminating NUL. The quoted form implies one, so this text has
    // to be written as hex(1) with just its four bytes, or it would read back longer.
    movarex.setValue(QStringLiteral("NoNul"), RegistryValue::fromText(QStringLiteral("ab"), false));
    movarex.setValue(QStringLiteral("Multi"), RegistryValue::raw(7, QByteArray::fromHex("610000000000")));
    // A key with no values still needs its own section, or it would be lost on reading back.
    root.ensurePath({QStringLiteral("Software"), QStringLiteral("Empty")});
    return root;
}

} // namespace

TEST(RegFile, WritesEachValueFormAsRegeditDoes)
{
    // Compared byte for byte, so order counts: parents come before children, and values stay in
    // the order they were set. Software and Telvanor get sections although they hold no values,
    // while the root gets none. Lines end in LF, with a blank line between sections but none after
    // the last.
    const QByteArray expected =
        "Windows Registry Editor Version 5.00\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\Software]\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Telvanor]\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Telvanor\\Movarex]\n"
        "\"Merge Messages\"=dword:ffffffff\n"
        "\"AD Search Scope\"=\"subtree\"\n"
        "\"Path \\\"quoted\\\"\"=\"C:\\\\Program \\\"Files\\\"\\\\\"\n"
        "@=\"\"\n"
        "\"Blob\"=hex:00,ff,10\n"
        "\"NoNul\"=hex(1):61,00,62,00\n"
        "\"Multi\"=hex(7):61,00,00,00,00,00\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Empty]\n";
    EXPECT_EQ(formatRegFile(sampleHive()), expected);
}

TEST(RegFile, ReadsBackExactlyWhatWasWritten)
{
    RegistryKey root = sampleHive();
    // Text that the quoted form cannot carry goes out as raw code units and comes back the same.
    RegistryKey& odd = root.ensurePath({QStringLiteral("Odd \xC3\xA9 [x]")});
    odd.setValue(QStringLiteral("Lines"), RegistryValue::fromText(QStringLiteral("a\r\nb")));
    // The length is given because the text would otherwise end at its embedded NUL.
    odd.setValue(QStringLiteral("Embedded"), RegistryValue::fromText(QString::fromUtf16(u"a\0b", 3)));
    // Half of a surrogate pair has no valid UTF-8 form, so it cannot be written between quotes.
    odd.setValue(QStringLiteral("Lone"), RegistryValue::fromText(QString(QChar(0xD800))));
    // Three bytes are one and a half UTF-16 units; going through a string would lose or pad the
    // odd byte.
    odd.setValue(QStringLiteral("OddBytes"), RegistryValue::raw(RegSz, QByteArray("abc")));
    // A dword of one byte would come back as four if it were written with the dword: form.
    odd.setValue(QStringLiteral("ShortDword"), RegistryValue::raw(RegDword, QByteArray("\x01", 1)));
    odd.setValue(QStringLiteral("Long"), RegistryValue::fromBinary(QByteArray(300, '\x5a')));
    odd.setValue(QStringLiteral("Unicode"), RegistryValue::fromText(QString::fromUtf8("\xE2\x82\xAC \xF0\x9F\x98\x80")));

    const QByteArray text = formatRegFile(root);
    const RegFileContent back = parseRegFile(text);
    EXPECT_TRUE(back.problems.isEmpty()) << back.problems.join('\n').toStdString();
    // Compares the whole trees, so types and exact bytes must survive, not just the readable text.
    EXPECT_TRUE(back.root == root);
    // Long hex data is wrapped into continuation lines.
    for (const QByteArray& line : text.split('\n'))
        EXPECT_LE(line.size(), 80) << line.constData();
}

TEST(RegFile, ReadsHandWrittenFiles)
{
    // Gathers what a hand-edited file may contain: a byte order mark, CRLF line ends, a comment, a
    // trailing backslash in a section name, loose spaces, a continued hex line and the same key
    // again in lower case.
    const QByteArray file =
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; a comment\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Telvanor\\]\r\n"
        "\"Version Number\"=dword:0004000A\r\n"
        "  \"Blob\" = hex:01, 02,\\\r\n"
        "    03\r\n"
        "\"QWord\"=hex(b):01,00,00,00,00,00,00,00\r\n"
        "[hkey_local_machine\\software\\telvanor]\r\n"
        "\"version number\"=dword:5\r\n"
        "@=\"default\"\r\n";
    const RegFileContent content = parseRegFile(file);
    EXPECT_TRUE(content.problems.isEmpty()) << content.problems.join('\n').toStdString();
    // The two sections differ in case and in the trailing backslash, yet must land in one key.
    ASSERT_EQ(content.root.children().size(), 1u);
    const RegistryKey* key = content.root.find({QStringLiteral("Software"), QStringLiteral("TELVANOR")});
    ASSERT_NE(key, nullptr);
    // The spelling of the first section is kept, not that of the later section or of the lookup.
    EXPECT_EQ(key->name(), QStringLiteral("Telvanor"));
    // Five value lines give four values, because "version number" repeats "Version Number".
    ASSERT_EQ(key->values().size(), 4u);
    // A later line for the same value replaces its data and keeps its first spelling.
    EXPECT_EQ(key->values()[0].first, QStringLiteral("Version Number"));
    EXPECT_EQ(key->values()[0].second, RegistryValue::fromDword(5));
    EXPECT_EQ(*key->value(QStringLiteral("blob")), RegistryValue::fromBinary(QByteArray::fromHex("010203")));
    // The number in hex(b) is hexadecimal, so the type is 11.
    EXPECT_EQ(key->value(QStringLiteral("QWord"))->type, 0xBu);
    EXPECT_EQ(key->value(QString())->text(), QStringLiteral("default"));
}

TEST(RegFile, ReadsUtf16FilesAsRegeditSavesThem)
{
    const QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n"
                                        "\"N\"=\"\u00e9t\u00e9\"\r\n");
    // FF FE marks little-endian UTF-16, so the loop appends the low byte first: U+00E9 becomes E9
    // 00.
    QByteArray bytes("\xFF\xFE");
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    const RegFileContent content = parseRegFile(bytes);
    EXPECT_TRUE(content.problems.isEmpty());
    const RegistryKey* key = content.root.find({QStringLiteral("a")});
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->value(QStringLiteral("n"))->text(), QStringLiteral("\u00e9t\u00e9"));
}

TEST(RegFile, DamagedFilesYieldWhatCanBeReadAndSayWhatCannot)
{
    const QByteArray header = "Windows Registry Editor Version 5.00\n";
    const QByteArray good = "[HKEY_LOCAL_MACHINE\\K]\n\"Good\"=dword:00000001\n";
    struct Case {
        const char* what;
        QByteArray file;
        const char* problem; // part of the reported line
        bool goodSurvives;
    };
    // A missing header is reported but does not stop the reading. Deletions are reported and not
    // carried out, so Good is still there afterwards. The dword has nine digits where eight are
    // the most that fit, and in the UTF-8 case C3 opens a two-byte sequence that the quote cannot
    // complete.
    const Case cases[] = {
        {"empty file", "", "line 1: missing header", false},
        {"no header", good, "line 1: missing header", true},
        {"cut inside a section name", header + good + "[HKEY_LOCAL_MACHINE\\K\\Su", "line 4: unterminated key name", true},
        {"cut inside a hex value", header + good + "\"B\"=hex:01,02,\\", "cut short", true},
        {"cut inside a text", header + good + "\"T\"=\"abc", "line 4: value text: unterminated text", true},
        {"bad dword", header + good + "\"D\"=dword:123456789\n", "invalid dword", true},
        {"bad hex byte", header + good + "\"B\"=hex:01,zz\n", "invalid hex bytes", true},
        {"bad hex type", header + good + "\"B\"=hex(q):01\n", "invalid value type", true},
        {"unknown escape", header + good + "\"T\"=\"a\\nb\"\n", "unknown escape", true},
        {"junk after text", header + good + "\"T\"=\"a\" b\n", "text after the value", true},
        {"value before any key", header + "\"T\"=\"a\"\n" + good, "line 2: value outside a key", true},
        {"other hive", header + "[HKEY_CURRENT_USER\\X]\n\"T\"=\"a\"\n" + good, "outside HKEY_LOCAL_MACHINE", true},
        {"empty key name", header + "[HKEY_LOCAL_MACHINE\\A\\\\B]\n" + good, "invalid key name", true},
        {"deletions", header + good + "\"Good\"=-\n[-HKEY_LOCAL_MACHINE\\K]\n", "deletion is not kept", true},
        {"not a value", header + good + "Good=1\n", "not a key or a value", true},
        {"bad UTF-8", header + good + "\"T\"=\"\xC3\"\n", "invalid UTF-8", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RegFileContent content = parseRegFile(c.file);
        ASSERT_FALSE(content.problems.isEmpty());
        EXPECT_TRUE(content.problems.join('\n').contains(QLatin1String(c.problem)))
            << content.problems.join('\n').toStdString();
        const RegistryKey* key = content.root.find({QStringLiteral("K")});
        // The && chain keeps a missing key or value from being dereferenced; for the empty file it
        // yields false, which is what that case expects.
        EXPECT_EQ(key && key->value(QStringLiteral("Good")) &&
                      *key->value(QStringLiteral("Good")) == RegistryValue::fromDword(1),
                  c.goodSurvives);
    }
}

TEST(RegFile, ValuesOfASkippedKeyAreNotTakenIntoAnother)
{
    // K comes right before the refused section, so a reader that merely ignored the section line
    // would put Stray into K. The last line continues the hex data of Wrapped and must be skipped
    // with it, not read as a value.
    const RegFileContent content = parseRegFile("Windows Registry Editor Version 5.00\n"
                                                "[HKEY_LOCAL_MACHINE\\K]\n"
                                                "[HKEY_USERS\\X]\n"
                                                "\"Stray\"=dword:00000001\n"
                                                "\"Wrapped\"=hex:01,\\\n"
                                                "  \"NotAValue\"=dword:2\n");
    const RegistryKey* key = content.root.find({QStringLiteral("K")});
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->values().empty());
    // The refused section is reported once; the values below it add no problems of their own.
    EXPECT_EQ(content.problems.size(), 1);
}
