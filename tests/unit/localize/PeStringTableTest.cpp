/*
 * Checks the string table reader against fixture libraries, against images from PeImageBuilder and
 * against damaged copies of both. For the built images the Layout tells where each structure lies,
 * so a test can overwrite one field and name the texts that must survive. Two outcomes are kept
 * apart throughout: no table at all, and a table in which some texts are missing.
 */
#include "platform/peresources/PeStringTable.h"

#include "Fixtures.h"
#include "PeImageBuilder.h"
#include "resources/strings/EnglishStrings.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using platform::PeStringTable;
using test::PeImageBuilder;

namespace {

// Folds "no table" into "no text", so that one comparison covers both without dereferencing an
// empty optional.
std::optional<QString> textOf(const std::optional<PeStringTable>& table, qint64 id)
{
    return table ? table->text(id) : std::nullopt;
}

} // namespace

TEST(PeStringTable, ReadsTheTextsOfALibraryBuiltByTheToolchain)
{
    std::optional<PeStringTable> table = PeStringTable::load(test::fixtureLibrary("MVXBrandingres_DEU.dll"));
    ASSERT_TRUE(table);
    // Block numbers are id / 16 + 1, so text 1000 lies in block 63 and text 1059 in block 67.
    // Block 68 is not in the library.
    EXPECT_EQ(table->blockIds(), (QList<quint16>{63, 64, 65, 66, 67, 69}));

    EXPECT_EQ(table->text(1000), QStringLiteral("Bitte warten, Server werden abgerufen..."));
    EXPECT_EQ(table->text(1001), test::longGermanText());  // the reader itself cuts nothing
    EXPECT_EQ(table->text(1009), QStringLiteral(" mit "));
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // \x9c escape.
    EXPECT_EQ(table->text(1015), QString::fromUtf8("\xc3\x9c" "ber"));
    EXPECT_EQ(table->text(1039), QString::fromUtf8("Bitte warten.  Die Synchronisierung l\xc3\xa4uft..."));
    EXPECT_EQ(table->text(1059), QStringLiteral("Movarex-Werkzeug"));

    // Empty, absent from a present block, in an absent block, outside the id range.
    for (qint64 id : {1017LL, 1022LL, 1002LL, 5000LL, 0LL, -1LL, 65536LL, 1LL << 40})
        EXPECT_FALSE(table->text(id)) << id;
}

TEST(PeStringTable, AnEnglishLibraryMadeFromTheProgramsTableGivesBackEveryTextExactly)
{
    std::optional<PeStringTable> table = PeStringTable::load(test::fixtureLibrary("MVXBrandingres_ENU.dll"));
    ASSERT_TRUE(table);
    for (int id = mvx::firstTextId; id <= mvx::lastTextId; ++id)
        EXPECT_EQ(table->text(id), mvx::englishText(id)) << id;
}

TEST(PeStringTable, ReadsPe32AndPe32PlusImages)
{
    // The two formats place the data directories at different offsets (96 and 112 in the optional
    // header), so each needs its own pass.
    for (auto format : {PeImageBuilder::Format::Pe32, PeImageBuilder::Format::Pe32Plus}) {
        // Ids 15 and 16 are neighbours on either side of a block boundary: block 1, slot 15 and
        // block 2, slot 0. Id 65535 is the last slot of block 4096, the highest a 16-bit id can
        // reach.
        const QByteArray image = PeImageBuilder(format)
                                     .text(15, QStringLiteral("last of block 1"))
                                     .text(16, QStringLiteral("first of block 2"))
                                     .text(65535, QString::fromUtf16(u"\u65B0\u7D30"))
                                     .build();
        std::optional<PeStringTable> table = PeStringTable::fromBytes(image);
        ASSERT_TRUE(table);
        EXPECT_EQ(table->text(15), QStringLiteral("last of block 1"));
        EXPECT_EQ(table->text(16), QStringLiteral("first of block 2"));
        EXPECT_EQ(table->text(65535), QString::fromUtf16(u"\u65B0\u7D30"));
        // Slot 14 exists in block 1 with length zero, and an empty text counts as missing.
        EXPECT_FALSE(table->text(14));
    }
}

TEST(PeStringTable, TakesTheFirstLanguageOfABlockAndFallsBackToTheNextWhenItIsUnreadable)
{
    PeImageBuilder builder;
    // The order of these calls is the order of the language entries, so dataEntries[0] belongs to
    // the German text and dataEntries[1] to the English one.
    builder.text(1000, QStringLiteral("Deutsch"), 0x0407).text(1000, QStringLiteral("English"), 0x0409);
    PeImageBuilder::Layout layout;
    QByteArray image = builder.build(&layout);
    EXPECT_EQ(textOf(PeStringTable::fromBytes(image), 1000), QStringLiteral("Deutsch"));

    test::putU32(image, layout.dataEntries[0], 0x7FFF0000);  // first language's data outside the image
    EXPECT_EQ(textOf(PeStringTable::fromBytes(image), 1000), QStringLiteral("English"));
}

TEST(PeStringTable, DamagedImagesGiveNoTableOrMissingTexts)
{
    PeImageBuilder builder;
    builder.text(1000, QStringLiteral("first")).text(1001, QStringLiteral("second")).text(1016, QStringLiteral("other"));
    PeImageBuilder::Layout l;
    const QByteArray good = builder.build(&l);
    // One language per block makes index 0 stand for block 63 and index 1 for block 64 in all the
    // lists of the layout; the damage functions below rely on this.
    ASSERT_EQ(l.blockData.size(), 2);

    // present: whether texts 1000, 1001 (block 63) and 1016 (block 64) are read; nullptr: no table.
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> damage;
        const char* present;
    };
    using test::putU16;
    using test::putU32;
    // Damage to the DOS or PE headers must refuse the table, while an unusable resource section
    // still gives a table, only without texts. In a directory the first entry's offset field is at
    // 16 + 4 = 20 and the second's at 28, so a change at nameDirectory + 28 loses block 64 alone:
    // "110". A block size of 16 + 12 + 4 = 32 holds "first" whole but only one character of
    // "second": "101".
    const Case cases[] = {
        {"no MZ", [](QByteArray& b) { b[0] = 'X'; }, nullptr},
        {"PE header offset past the end", [](QByteArray& b) { putU32(b, 0x3C, 0xFFFFFFF0u); }, nullptr},
        {"no PE signature", [&](QByteArray& b) { b[l.peSignature] = 'X'; }, nullptr},
        {"unknown optional header magic", [&](QByteArray& b) { putU16(b, l.optionalHeader, 0x107); }, nullptr},
        {"too few data directories", [&](QByteArray& b) { putU32(b, l.rvaCount, 2); }, "000"},
        {"optional header too short for the resource entry", [&](QByteArray& b) { putU16(b, l.peSignature + 20, 100); },
         "000"},
        {"resource address in no section", [&](QByteArray& b) { putU32(b, l.resourceDirectory, 0x9000); }, "000"},
        {"section raw data past the end of the file", [&](QByteArray& b) { putU32(b, l.sectionHeader + 20, 0x7FFFFF00u); },
         "000"},
        {"section count far beyond the table", [&](QByteArray& b) { putU16(b, l.peSignature + 6, 0xFFFF); }, "111"},
        {"huge entry counts in every directory",
         [&](QByteArray& b) {
             for (qsizetype dir : {l.resourceRoot, l.nameDirectory, l.languageDirectories[0]}) {
                 // Offset 12 counts the named entries and offset 14 those with ids; both are
                 // raised, and the texts must still be found.
                 putU16(b, dir + 12, 0xFFFF);
                 putU16(b, dir + 14, 0xFFFF);
             }
         },
         "111"},
        {"string directory pointing back at the root", [&](QByteArray& b) { putU32(b, l.resourceRoot + 20, 0x80000000u); },
         "000"},
        {"language directory pointing back at the root",
         [&](QByteArray& b) { putU32(b, l.nameDirectory + 20, 0x80000000u); }, "001"},
        {"language entry naming a directory instead of data",
         [&](QByteArray& b) { putU32(b, l.languageDirectories[1] + 20, 0x80000000u); }, "110"},
        {"subdirectory offset far outside the section", [&](QByteArray& b) { putU32(b, l.nameDirectory + 28, 0xFFFFFFFFu); },
         "110"},
        {"data entry outside the section", [&](QByteArray& b) { putU32(b, l.languageDirectories[1] + 20, 0x7FFFFFF0u); },
         "110"},
        {"block size beyond the section", [&](QByteArray& b) { putU32(b, l.dataEntries[0] + 4, 0xFFFFFFFFu); }, "111"},
        // Block 63: eight empty texts (2 bytes each), then "first" (2 + 10) and "second" (2 + 12).
        {"block size cutting the second text", [&](QByteArray& b) { putU32(b, l.dataEntries[0] + 4, 16 + 12 + 4); },
         "101"},
        {"text length running past its block", [&](QByteArray& b) { putU16(b, l.blockData[0] + 16 + 12, 0xFFFF); },
         "101"},
    };

    const int ids[] = {1000, 1001, 1016};
    const QString texts[] = {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("other")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages its own copy, so the changes do not add up and "good" stays intact.
        QByteArray image = good;
        c.damage(image);
        std::optional<PeStringTable> table = PeStringTable::fromBytes(image);
        if (!c.present) {
            EXPECT_FALSE(table);
            continue;
        }
        // Stops the test here, since the loop below dereferences the table.
        ASSERT_TRUE(table);
        for (int i = 0; i < 3; ++i) {
            // The characters of "present" run parallel to ids and texts: "101" expects 1000 and
            // 1016 but not 1001.
            const auto expected = c.present[i] == '1' ? std::optional(texts[i]) : std::nullopt;
            EXPECT_EQ(table->text(ids[i]), expected) << ids[i];
        }
    }
}

TEST(PeStringTable, EveryTruncationOfARealLibraryReadsOnlyTextsThatAreThere)
{
    const QByteArray full = test::fixtureBytes("MVXBrandingres_DEU.dll");
    // Guards against a missing or tiny fixture, with which the loop below would prove little.
    ASSERT_GT(full.size(), 0x400);
    std::optional<PeStringTable> whole = PeStringTable::fromBytes(full);
    ASSERT_TRUE(whole);
    // Tries each shorter length, so the cut falls once inside every structure of the file.
    // Refusing the image is a valid answer at any length.
    for (qsizetype n = 0; n < full.size(); ++n) {
        std::optional<PeStringTable> cut = PeStringTable::fromBytes(full.left(n));
        if (!cut)
            continue;
        for (quint16 block : cut->blockIds()) {
            for (int i = 0; i < 16; ++i) {
                // Reverses the block formula: block 63, slot 8 gives 62 * 16 + 8 = 1000.
                const int id = (block - 1) * 16 + i;
                // A text may be missing from a cut file, but one that is returned must equal the
                // text of the whole file; a shortened or garbled one fails.
                if (std::optional<QString> text = cut->text(id)) {
                    ASSERT_EQ(text, whole->text(id)) << "cut at " << n << ", id " << id;
                }
            }
        }
    }
    // These bytes end just before the field at 0x3C that holds the PE header's offset.
    EXPECT_FALSE(PeStringTable::fromBytes(full.left(0x3C)));
}

TEST(PeStringTable, LoadTakesRegularFilesOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_FALSE(PeStringTable::load(dir.filePath(QStringLiteral("missing.dll"))));
    EXPECT_FALSE(PeStringTable::load(dir.path()));

    // A pipe under a library's name must not block the reader.
    const QString fifo = dir.filePath(QStringLiteral("MVXBrandingres_DEU.dll"));
    // Opening a pipe for reading normally waits for a writer, and there is none here, so a plain
    // open would hang the test. Mode 0600 rules out missing permission as the reason for the
    // refusal.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(PeStringTable::load(fifo));

    QFile empty(dir.filePath(QStringLiteral("empty.dll")));
    // Opening for writing creates the file; it is a regular file, but with no bytes it holds no
    // image.
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_FALSE(PeStringTable::load(empty.fileName()));
}
