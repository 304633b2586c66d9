// Server version and message-store type, read from the server's registry values.
#include "server/ondrel/mdlOndrel.h"
#include "tests/unit/serversupport/ServerTestSupport.h"

namespace {

// Values are written to the registry here, and the version and mail store functions are checked by
// what they return and log. getVersion splits two numbers into four parts, formatVersionKey makes
// padded text of them, and isVersionAtLeast compares such texts, which gives results that a
// comparison of numbers would not. getMailstoreType matches a connector name against the known
// ones, and an unknown name leads to a prompt and the end of the program. The values are read
// again at each call, so a test can change them between two calls.
const QString kVersionKey = QStringLiteral("Software\\Telvanor\\");

class OndrelTest : public servertest::ServerTest {
protected:
    // The major number is the upper half of the first value and the minor the lower; build and
    // revision share the second value in the same way.
    void setVersion(quint32 v, quint32 b)
    {
        setDword(kVersionKey, QStringLiteral("Version Number"), v);
        setDword(kVersionKey, QStringLiteral("Build Number"), b);
    }
};

TEST_F(OndrelTest, VersionDecodesHexDigitsAsDecimalGroups)
{
    struct Case {
        quint32 v, b;
        qint16 major, minor, build, revision;
        const char* text;
    };
    // Major, minor and build are taken as four hex digits and then read as decimal: 0x120034
    // splits into "0012" and "0034", giving 12 and 34, not 18 and 52. The revision is an ordinary
    // number, so 0x000B is 11 and 0x0FFF is 4095. A group that starts with a letter, such as
    // "FFFF", gives 0.
    const Case cases[] = {
        {0x40000, 0x4000B, 4, 0, 4, 11, "4.0(4.11)"},
        {0x30001, 0x10000, 3, 1, 1, 0, "3.1(1.0)"},
        // The minor group "000A" is read as decimal and stops at the letter.
        {0x3000A, 0x20009, 3, 0, 2, 9, "3.0(2.9)"},
        {0x120034, 0x120FFF, 12, 34, 12, 4095, "12.34(12.4095)"},
        // "1E05" reads as its leading digit, never as an exponent.
        {0x1E050001, 0x1E050000, 1, 1, 1, 0, "1.1(1.0)"},
        {0xFFFFFFFF, 0, 0, 0, 0, 0, "0.0(0.0)"},
        // A revision beyond the 16-bit field keeps the largest value it can hold.
        {0x40000, 0x4FFFF, 4, 0, 4, 32767, "4.0(4.32767)"},
    };
    for (const Case& c : cases) {
        setVersion(c.v, c.b);
        const mvx::typeOndrelVersion v = mvx::getVersion();
        EXPECT_EQ(v.nMajor, c.major) << c.text;
        EXPECT_EQ(v.nMinor, c.minor) << c.text;
        EXPECT_EQ(v.nBuild, c.build) << c.text;
        EXPECT_EQ(v.nRevision, c.revision) << c.text;
        EXPECT_EQ(v.strVersion, QString::fromLatin1(c.text));
    }
    // Each call writes two lines with this tag, and there is one call for each case.
    EXPECT_EQ(logLinesWith({QStringLiteral("[mdlOndrel]getVersion")}).size(), 2 * std::size(cases));
    EXPECT_EQ(mvx::gLog().depth(), 0);
}

TEST_F(OndrelTest, MissingOrMistypedVersionValuesGiveZero)
{
    // Nothing has been written yet, so both values are absent; the result is a version of zeros
    // and no error.
    mvx::typeOndrelVersion v = mvx::getVersion();
    EXPECT_EQ(v.strVersion, QStringLiteral("0.0(0.0)"));
    EXPECT_EQ(v.nMajor, 0);

    // The digits would make a valid version, but they are stored as text and not as numbers, so
    // they are not used.
    setText(kVersionKey, QStringLiteral("Version Number"), QStringLiteral("40000"));
    setText(kVersionKey, QStringLiteral("Build Number"), QStringLiteral("4000B"));
    EXPECT_EQ(mvx::getVersion().strVersion, QStringLiteral("0.0(0.0)"));
}

TEST_F(OndrelTest, VersionKeysCompareAsText)
{
    mvx::typeOndrelVersion v;
    v.nMajor = 3;
    v.nMinor = 1;
    v.nBuild = 1;
    // Padding to three digits makes the order of the texts agree with the order of the numbers up
    // to 999. Unpadded, "10" would sort before "9".
    EXPECT_EQ(mvx::formatVersionKey(v), QStringLiteral("003.001.001.000"));
    v.nRevision = 1234;
    // A longer number is not cut, so the groups of such a key no longer line up with those of
    // others.
    EXPECT_EQ(mvx::formatVersionKey(v), QStringLiteral("003.001.001.1234"));

    struct Case {
        quint32 v, b;
        qint16 major, minor, build, revision;
        bool atLeast;
    };
    // An equal version counts as at least. In the last two cases the text order departs from the
    // numbers: "1000..." is below "999..." because '1' comes before '9', and 0x1234 is revision
    // 4660, whose key ends in ".4660" and so sorts below ".999".
    const Case cases[] = {
        {0x30001, 0x10000, 3, 1, 1, 0, true},
        {0x30001, 0x00000, 3, 1, 1, 0, false},
        {0x40000, 0x30000, 4, 0, 3, 0, true},
        {0x40000, 0x30000, 4, 0, 4, 0, false},
        {0x40000, 0x20009, 4, 0, 3, 0, false},
        {0x40000, 0x20009, 4, 0, 4, 0, false},
        {0x50000, 0x00000, 4, 0, 4, 0, true},
        // A four-digit group makes a longer key, still compared character by character.
        {0x10000000, 0, 999, 0, 0, 0, false},
        {0x40000, 0x41234, 4, 0, 4, 999, false},
    };
    for (const Case& c : cases) {
        setVersion(c.v, c.b);
        EXPECT_EQ(mvx::isVersionAtLeast(c.major, c.minor, c.build, c.revision), c.atLeast)
            << std::hex << c.v << ' ' << c.b << std::dec << " vs " << c.major << '.' << c.minor << '(' << c.build << '.'
            << c.revision << ')';
    }
}

TEST_F(OndrelTest, EveryCallReadsTheRegistryAfresh)
{
    setVersion(0x30001, 0x10000);
    EXPECT_FALSE(mvx::isVersionAtLeast(4, 0, 3, 0));
    // Nothing is reset in between, so a version remembered from the first call would fail the next
    // check.
    setVersion(0x40000, 0x30000);
    EXPECT_TRUE(mvx::isVersionAtLeast(4, 0, 3, 0));

    setMailstore(servertest::kExchange55ProgId);
    EXPECT_EQ(mvx::getMailstoreType(), mvx::mstExchange55);
    // The same for the mail store: the second answer must follow the new value.
    setMailstore(servertest::kExchange2000ProgId);
    EXPECT_EQ(mvx::getMailstoreType(), mvx::mstExchange2000);
}

TEST_F(OndrelTest, KnownConnectorsMatchInAnyCase)
{
    struct Case {
        const char* progId;
        mvx::MailstoreType type;
        const char* line;
    };
    // Each name appears in two spellings that differ only in case.
    const Case cases[] = {
        {"TLDsDomino.TlQelDomino.1", mvx::mstDomino, "Mailstore Type = Domino"},
        {"tldsdomino.tlqeldomino.1", mvx::mstDomino, "Mailstore Type = Domino"},
        {"TlQelADSvr.TlQelAD.1", mvx::mstExchange2000, "Mailstore Type = Exchange 2000/2003"},
        {"TLQELADSVR.TLQELAD.1", mvx::mstExchange2000, "Mailstore Type = Exchange 2000/2003"},
        {"TlDSEx55.TlQelEx55.1", mvx::mstExchange55, "Mailstore Type = Exchange 5.5"},
        {"tldsex55.TLQELEX55.1", mvx::mstExchange55, "Mailstore Type = Exchange 5.5"},
    };
    for (const Case& c : cases) {
        setMailstore(QString::fromLatin1(c.progId));
        EXPECT_EQ(mvx::getMailstoreType(), c.type) << c.progId;
    }
    const QString tag = QStringLiteral("[mdlOndrel]getMailstoreType");
    // Two of each, one for either spelling: every call logs the type it found.
    EXPECT_EQ(logLinesWith({QStringLiteral("Info"), tag, QStringLiteral("Mailstore Type = Domino")}).size(), 2);
    EXPECT_EQ(logLinesWith({tag, QStringLiteral("Mailstore Type = Exchange 2000/2003")}).size(), 2);
    EXPECT_EQ(logLinesWith({tag, QStringLiteral("Mailstore Type = Exchange 5.5")}).size(), 2);
    // A known connector must neither ask the user anything nor end the program.
    EXPECT_TRUE(answers.asked().isEmpty());
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(mvx::gLog().depth(), 0);
}

TEST_F(OndrelTest, UnknownConnectorIsReportedAndEndsTheProgram)
{
    const QString tag = QStringLiteral("[mdlOndrel]getMailstoreType");
    // The connector of another product, a near miss, and none at all.
    for (const QString& progId :
         {QStringLiteral("TlDSGlobalCatalog.TlQelAD.1"), QStringLiteral("TlDSEx55.TlQelEx55.2"), QString()}) {
        // Emptied for each round, so that exactly one prompt is expected every time.
        answers.clear();
        // The count of endings is not reset, so each round compares it with its value just before
        // the call.
        const int before = ended;
        // For the empty case the value does exist, but as a number and not as text; the message
        // then shows no name.
        if (progId.isEmpty())
            registry.writeValue(servertest::kSystemParameters, QStringLiteral("QelProgID"),
                                platform::RegistryValue::fromDword(0));
        else
            setMailstore(progId);
        // The returned type is ignored; what counts is that the program was ended and the user
        // told.
        mvx::getMailstoreType();
        EXPECT_EQ(ended, before + 1) << progId.toStdString();

        const QString text = QStringLiteral("Mailstore type returned as ") + progId +
                             QStringLiteral(".  This doesn't match a defined type.  Exiting.");
        ASSERT_EQ(answers.asked().size(), 1);
        EXPECT_EQ(answers.asked().at(0).text, text);
        EXPECT_EQ(answers.asked().at(0).icon, mvx::PromptIcon::Critical);
        EXPECT_EQ(answers.asked().at(0).buttons, mvx::PromptButtons::Ok);
        EXPECT_TRUE(answers.asked().at(0).title.isEmpty());
        // The text contains the connector's name, so each round finds only its own line although
        // the log keeps growing.
        EXPECT_EQ(logLinesWith({QStringLiteral("ERROR"), tag, text}).size(), 1);
    }
    // The program ends inside the procedure: no exit line.
    EXPECT_TRUE(logLinesWith({QStringLiteral("Exiting ") + tag}).isEmpty());
}

} // namespace
