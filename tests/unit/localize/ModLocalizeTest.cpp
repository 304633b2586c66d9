/*
 * Checks how the module picks a language library from the program folder and serves texts from it.
 * InitalizeLanguages settles nLanguageID, loads hLanguageDll and fills strLanguages;
 * myLoadResString then tries the library, next the English texts, and reports an id found in
 * neither through a prompt. Those three variables are shared by the whole process, so the fixture
 * resets them around its tests. A test that wants a language other than the user's sets
 * nLanguageID before it calls InitalizeLanguages.
 */
#include "support/localize/modLocalize.h"

#include "Fixtures.h"
#include "platform/app/ProgramInfo.h"
#include "platform/locale/UserLocale.h"
#include "support/prompt/Prompt.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mvx;

namespace {

// A program folder of its own, the user's language fixed, and the module as before its first use.
class Localize : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        platform::ProgramInfo::overrideProgramFolder(folder.path());
        platform::UserLocale::overrideUserDefaultLangId(0x0407);
        hLanguageDll.reset();
        // 0 makes InitalizeLanguages take the user's language; a language already chosen is kept.
        nLanguageID = 0;
        strLanguages.clear();
    }
    void TearDown() override
    {
        hLanguageDll.reset();
        nLanguageID = 0;
        strLanguages.clear();
        platform::UserLocale::clearOverride();
        platform::ProgramInfo::clearOverrides();
    }

    // The two names may differ, so a test can serve the German texts under another language's
    // code. QFile::copy does not overwrite, so the target name must still be free in the folder.
    void copyLibrary(const char* fixture, const QString& name)
    {
        ASSERT_TRUE(QFile::copy(test::fixtureLibrary(fixture), folder.filePath(name))) << qPrintable(name);
    }
    // Opening for writing empties an existing file, so a second call with the same name replaces
    // the content.
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir folder;
    // Declared before the ScopedPrompt that refers to it, so it is destroyed after it. No answers
    // are set up; the tests only look at what was asked.
    ScriptedPrompt answers;
    ScopedPrompt scoped{answers};
};

} // namespace

TEST_F(Localize, BeforeTheFirstInitialisationTextsAreEnglish)
{
    EXPECT_EQ(myLoadResString(1016), QStringLiteral("Alias"));
    EXPECT_EQ(myLoadResString(1039), QStringLiteral("Please wait while syncing with the directory.  There will be "
                                                     "some time before all directory changes are visible..."));
    EXPECT_TRUE(answers.asked().isEmpty());
}

TEST_F(Localize, OnAGermanSystemTheGermanLibraryServesAndEnglishFillsItsGaps)
{
    copyLibrary("MVXBrandingres_DEU.dll", QStringLiteral("MVXBrandingres_DEU.dll"));
    // Only the name matters here: it adds FRA to the list, while the texts still come from the DEU
    // library.
    copyLibrary("MVXBrandingres_ENU.dll", QStringLiteral("MVXBrandingres_FRA.dll"));

    InitalizeLanguages();

    EXPECT_EQ(nLanguageID, 0x0407);
    ASSERT_TRUE(hLanguageDll);
    EXPECT_EQ(myLoadResString(1000), QStringLiteral("Bitte warten, Server werden abgerufen..."));
    // The literal is split because "b" is a hexadecimal digit and would otherwise be read as part
    // of the \x9c escape.
    EXPECT_EQ(myLoadResString(1015), QString::fromUtf8("\xc3\x9c" "ber"));
    EXPECT_EQ(myLoadResString(1009), QStringLiteral(" mit "));
    EXPECT_EQ(myLoadResString(1022), QStringLiteral("Display Name"));  // not in the library
    EXPECT_EQ(myLoadResString(1017), QStringLiteral("Cancel"));        // empty in the library
    EXPECT_EQ(myLoadResString(1109), QStringLiteral("Warning!"));      // block not in the library
    EXPECT_EQ(strLanguages, (QStringList{QStringLiteral("DEU"), QStringLiteral("FRA")}));
    EXPECT_TRUE(answers.asked().isEmpty());
}

TEST_F(Localize, ALibraryTextIsCutTo1199Characters)
{
    copyLibrary("MVXBrandingres_DEU.dll", QStringLiteral("MVXBrandingres_DEU.dll"));
    InitalizeLanguages();
    const QString text = myLoadResString(1001);
    // The library's text is ten digits repeated 130 times, 1300 characters, so the last 101 are
    // lost.
    EXPECT_EQ(text.size(), 1199);
    EXPECT_EQ(text, test::longGermanText().left(1199));
}

TEST_F(Localize, LanguageListFollowsTheFolderInNameOrderAndTakesAnyFileWithThePrefix)
{
    // A name that ends at the prefix gives the empty entry, and one without an extension gives
    // "X". The "ita" file shows that neither letter case nor extension matters, while
    // MVXBranding_FRA.dll lacks the full prefix and stays out. The content is a lone "x", so the
    // list is made from names without a look inside.
    for (const char* name : {"MVXBrandingres_NLD.dll", "mvxbrandingres_ita.txt", "MVXBrandingres_DEU.dll",
                             "MVXBrandingres_X", "MVXBrandingres_", "MVXBranding_FRA.dll", "readme.txt"})
        writeFile(QString::fromLatin1(name), "x");
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("MVXBrandingres_SUB")));  // not a file

    InitalizeLanguages();

    // Name order ignores letter case, as the program folder lists it.
    EXPECT_EQ(strLanguages, (QStringList{QString(), QStringLiteral("DEU"), QStringLiteral("ita"),
                                         QStringLiteral("NLD"), QStringLiteral("X")}));
    // Codes are matched by exact spelling, so the lower-case one from the list is unknown and
    // falls back to 1033, English.
    EXPECT_EQ(getLanguageID(QStringLiteral("ita")), 1033);
}

TEST_F(Localize, WithoutALibraryEveryTextIsEnglishAndTheListHoldsOneEmptyEntry)
{
    InitalizeLanguages();
    EXPECT_FALSE(hLanguageDll);
    EXPECT_EQ(strLanguages, QStringList{QString()});
    EXPECT_EQ(myLoadResString(1000), QStringLiteral("Please wait, retrieving servers..."));
    EXPECT_TRUE(answers.asked().isEmpty());
}

TEST_F(Localize, DamagedLibrariesAreSkippedSilently)
{
    const QByteArray real = test::fixtureBytes("MVXBrandingres_DEU.dll");
    // Broken at different depths: no bytes, the MZ mark with no PE structure behind it, the first
    // 256 bytes of the real library, and 4096 bytes without even the mark.
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"not a PE file", QByteArray("MZ this is no library", 21)},
        {"cut inside the headers", real.left(0x100)},
        {"random bytes", QByteArray(4096, '\xA5')},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        writeFile(QStringLiteral("MVXBrandingres_DEU.dll"), bytes);
        // The round before left a language chosen; 0 makes this one start from the user's language
        // again.
        nLanguageID = 0;
        InitalizeLanguages();
        // The damaged file is still listed, since the list goes by name; only its texts are
        // replaced by English ones.
        EXPECT_EQ(strLanguages, QStringList{QStringLiteral("DEU")});
        EXPECT_EQ(myLoadResString(1000), QStringLiteral("Please wait, retrieving servers..."));
        EXPECT_EQ(myLoadResString(1001), QStringLiteral("Changing Directory ID: "));
    }
    EXPECT_TRUE(answers.asked().isEmpty());
}

TEST_F(Localize, FindsTheLibraryWhateverTheCaseOfItsName)
{
    copyLibrary("MVXBrandingres_DEU.dll", QStringLiteral("mvxbrandingres_deu.DLL"));
    InitalizeLanguages();
    ASSERT_TRUE(hLanguageDll);
    EXPECT_EQ(myLoadResString(1016), QStringLiteral("Alias"));
    // This is the text that proves the library is in use: 1016 is "Alias" in English as well, but
    // 1059 would be "Movarex Tool".
    EXPECT_EQ(myLoadResString(1059), QStringLiteral("Movarex-Werkzeug"));
    EXPECT_EQ(strLanguages, QStringList{QStringLiteral("deu")});
}

TEST_F(Localize, ASwitchReleasesTheOldLibraryAndKeepsTheChosenLanguage)
{
    // The user's language below, 0x0C07, is German (Austria) with the code DEA, so the German
    // library is found under that name.
    copyLibrary("MVXBrandingres_DEU.dll", QStringLiteral("MVXBrandingres_DEA.dll"));
    platform::UserLocale::overrideUserDefaultLangId(0x0C07);
    InitalizeLanguages();
    EXPECT_EQ(nLanguageID, 0x0C07);
    EXPECT_EQ(myLoadResString(1059), QStringLiteral("Movarex-Werkzeug"));

    nLanguageID = 1033;  // as the about box sets it
    InitalizeLanguages();
    // The second call keeps 1033 although the user's language is still 0x0C07. The folder has no
    // ENU library, so the handle ends up empty and the texts are English.
    EXPECT_EQ(nLanguageID, 1033);
    EXPECT_FALSE(hLanguageDll);
    EXPECT_EQ(myLoadResString(1059), QStringLiteral("Movarex Tool"));
}

TEST_F(Localize, ALanguageWithoutACodeLooksForTheErrorLibraryAndGetsEnglish)
{
    copyLibrary("MVXBrandingres_DEU.dll", QStringLiteral("MVXBrandingres_ERROR.dll"));
    // 0x0404 is 1028, which getLanguageCode turns into "ERROR", and that word becomes part of the
    // file name looked for.
    nLanguageID = 0x0404;
    // A library named after "ERROR" would be found like any other; without one the texts are English.
    InitalizeLanguages();
    EXPECT_TRUE(hLanguageDll);
    QFile::remove(folder.filePath(QStringLiteral("MVXBrandingres_ERROR.dll")));
    // nLanguageID still holds 0x0404, so the same search runs again, now without a file to find.
    InitalizeLanguages();
    EXPECT_FALSE(hLanguageDll);
    EXPECT_EQ(myLoadResString(1059), QStringLiteral("Movarex Tool"));

    // Cut to 16 bits this would be 0x0407, German. The DEU library is put in place so that such a
    // cut would load it and fail the test.
    nLanguageID = 0x10407;  // beyond 16 bits: no code either
    copyLibrary("MVXBrandingres_DEU.dll", QStringLiteral("MVXBrandingres_DEU.dll"));
    InitalizeLanguages();
    EXPECT_FALSE(hLanguageDll);
}

TEST_F(Localize, ATextMissingEverywhereIsReportedAndEmpty)
{
    EXPECT_EQ(myLoadResString(5000), QString());
    ASSERT_EQ(answers.asked().size(), 1);
    EXPECT_EQ(answers.asked()[0].text, QStringLiteral("error in myLoadResString: Resource with identifier '5000' not found"));
    EXPECT_EQ(answers.asked()[0].title, QStringLiteral("Movarex"));
    EXPECT_EQ(answers.asked()[0].buttons, PromptButtons::Ok);
}

TEST_F(Localize, AMissingProgramFolderIsReportedAndTheListHoldsOneEmptyEntry)
{
    platform::ProgramInfo::overrideProgramFolder(folder.filePath(QStringLiteral("gone")));
    // An old entry, to show that the list is replaced even when the folder cannot be read. The
    // language is settled all the same.
    strLanguages = QStringList{QStringLiteral("DEU")};
    InitalizeLanguages();
    ASSERT_EQ(answers.asked().size(), 1);
    EXPECT_EQ(answers.asked()[0].text, QStringLiteral("Error in InitalizeLanguages: Path not found"));
    EXPECT_EQ(answers.asked()[0].title, QStringLiteral("Movarex"));
    EXPECT_EQ(strLanguages, QStringList{QString()});
    EXPECT_EQ(nLanguageID, 0x0407);
}

TEST(LanguageCodes, MapIdsToCodesAndBack)
{
    // 0 shares "ENU" with 1033. An id without a row gives the word "ERROR" and not an empty text,
    // so a caller has to compare with that word.
    const std::pair<quint16, const char*> codes[] = {
        {0, "ENU"},        {1033, "ENU"},     {1031, "DEU"},  {1034, "ESP"},  {1041, "JPN"},  {2068, "NON"},
        {3079, "DEA"},     {3082, "ESN"},     {4103, "DEL"},  {5129, "ENZ"},  {11274, "ESS"}, {20490, "ESU"},
        {1028, "ERROR"},   {2052, "ERROR"},   {1042, "ERROR"}, {1045, "ERROR"}, {0xFFFF, "ERROR"},
    };
    for (const auto& [id, code] : codes)
        EXPECT_EQ(getLanguageCode(id), QString::fromLatin1(code)) << id;

    // Lower case or a trailing blank is enough for a code not to be found. It then gives 1033, the
    // same result as "ENU", so the id alone does not tell an unknown code from English.
    const std::pair<const char*, quint16> ids[] = {
        {"ENU", 1033}, {"DEU", 1031}, {"DEA", 3079}, {"ESU", 20490}, {"PTG", 2070},
        {"deu", 1033}, {"ita", 1033}, {"", 1033},    {"ERROR", 1033}, {"DEU ", 1033},
    };
    for (const auto& [code, id] : ids)
        EXPECT_EQ(getLanguageID(QString::fromLatin1(code)), id) << code;
}

TEST(LanguageCodes, EveryCodeLeadsBackToItsOwnId)
{
    int codes = 0;
    // Starts at 1 because 0 gives "ENU", which leads back to 1033. The counter is an int, since a
    // quint16 would wrap from 0xFFFF to 0 and the loop would never end.
    for (int id = 1; id <= 0xFFFF; ++id) {
        const QString code = getLanguageCode(quint16(id));
        if (code == QLatin1String("ERROR"))
            continue;
        ++codes;
        EXPECT_EQ(getLanguageID(code), id) << qPrintable(code);
    }
    EXPECT_EQ(codes, 39);  // forty rows, 0 and 1033 sharing "ENU"
}

TEST(LanguageNames, NameIdsAndCodes)
{
    platform::UserLocale::overrideUserDefaultLangId(0x0C07);
    EXPECT_EQ(getLanguageName(1031), QStringLiteral("German (Germany)"));
    EXPECT_EQ(getLanguageName(0x0499), QStringLiteral("(error)"));
    EXPECT_EQ(getLanguageName(0x10407), QStringLiteral("(error)"));
    EXPECT_EQ(getLanguageNameFromCode(QStringLiteral("DEA")), QStringLiteral("German (Austria)"));
    // An unknown code counts as 1033, so its name is the English one and not "(error)".
    EXPECT_EQ(getLanguageNameFromCode(QStringLiteral("xyz")), QStringLiteral("English (United States)"));
    EXPECT_EQ(getUserLanguageCode(), QStringLiteral("DEA"));
    // 0x0804 is 2052, one of the ids without a code.
    platform::UserLocale::overrideUserDefaultLangId(0x0804);
    EXPECT_EQ(getUserLanguageCode(), QStringLiteral("ERROR"));
    // No fixture cleans up after this test, and an override left in place would reach later ones.
    platform::UserLocale::clearOverride();
}
