/*
 * Checks how locale names become Windows language ids, which environment variable decides the
 * user's default, and which ids have a name. The environment and the override in UserLocale are
 * shared by the whole process, so the test that changes them holds a LocaleEnvironment, which
 * restores both when it goes out of scope.
 */
#include "platform/locale/UserLocale.h"

#include <QByteArray>
#include "QStringPrinter.h"

#include <gtest/gtest.h>
#include <map>

using platform::UserLocale;

namespace {

// Sets the three locale variables for one test and puts back what was there.
class LocaleEnvironment {
public:
    // An unset variable is saved as nullopt, apart from one set to empty, because qgetenv() alone
    // gives an empty value for both.
    LocaleEnvironment()
    {
        for (const char* name : names)
            saved_[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    ~LocaleEnvironment()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
        UserLocale::clearOverride();
    }
    // A null pointer unsets the variable, while "" sets it to an empty value; the cases need both.
    void set(const char* all, const char* messages, const char* lang)
    {
        const char* values[] = {all, messages, lang};
        for (int i = 0; i < 3; ++i) {
            if (values[i])
                qputenv(names[i], values[i]);
            else
                qunsetenv(names[i]);
        }
    }

private:
    // The order must match the values array in set(), which pairs the two by index.
    static constexpr const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // The keys compare as pointers, not as text; this works because they come only from the names
    // array.
    std::map<const char*, std::optional<QByteArray>> saved_;
};

} // namespace

TEST(UserLocale, MapsLocaleNamesToLanguageIds)
{
    // An id is the sublanguage shifted left by 10 bits plus the primary language: 0x0C07 is (3 <<
    // 10) | 0x07. Encoding and modifier do not matter, nor does letter case. Names without a known
    // language give 0x0409.
    const std::pair<const char*, quint16> cases[] = {
        {"de_DE.UTF-8", 0x0407}, {"de_AT", 0x0C07}, {"de_CH.ISO-8859-1@euro", 0x0807}, {"de", 0x0407},
        {"de_BE", 0x0407},  // unknown territory: the language's main id
        {"en_US", 0x0409}, {"en_GB.UTF-8", 0x0809}, {"es_ES", 0x0C0A}, {"es", 0x0C0A}, {"es_PR", 0x500A},
        {"fr_CA", 0x0C0C}, {"ja_JP.eucJP", 0x0411}, {"ko_KR", 0x0412}, {"zh_TW.UTF-8", 0x0404}, {"zh_CN", 0x0804},
        {"zh", 0x0804}, {"nb_NO", 0x0414}, {"no_NO", 0x0414}, {"nn_NO", 0x0814}, {"pt_BR", 0x0416},
        {"pt_PT", 0x0816}, {"pl_PL", 0x0415}, {"DE-at", 0x0C07},
        {"C", 0x0409}, {"C.UTF-8", 0x0409}, {"POSIX", 0x0409}, {"", 0x0409}, {"xx_YY", 0x0409}, {"_DE", 0x0409},
    };
    for (const auto& [name, id] : cases)
        EXPECT_EQ(UserLocale::langIdFromLocaleName(QString::fromLatin1(name)), id) << name;
}

TEST(UserLocale, UserDefaultComesFromTheFirstLocaleVariableThatIsSet)
{
    LocaleEnvironment env;
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        quint16 id;
    };
    // "C" counts as set, so the last row must not go on to de_DE.
    const Case cases[] = {
        {"fr_FR.UTF-8", "de_DE", "it_IT", 0x040C},
        {nullptr, "de_AT", "it_IT", 0x0C07},
        {"", "", "it_IT", 0x0410},  // empty counts as unset
        {nullptr, nullptr, "ja_JP.UTF-8", 0x0411},
        {nullptr, nullptr, nullptr, 0x0409},
        {"C", "de_DE", "de_DE", 0x0409},
    };
    for (const Case& c : cases) {
        env.set(c.all, c.messages, c.lang);
        EXPECT_EQ(UserLocale::userDefaultLangId(), c.id) << (c.all ? c.all : "-") << " " << (c.lang ? c.lang : "-");
    }

    // The last case left LC_ALL at "C", so 0x0409 after clearing shows that the environment
    // decides again.
    UserLocale::overrideUserDefaultLangId(0x0404);
    EXPECT_EQ(UserLocale::userDefaultLangId(), 0x0404);
    UserLocale::clearOverride();
    EXPECT_EQ(UserLocale::userDefaultLangId(), 0x0409);
}

TEST(UserLocale, NamesLanguageIds)
{
    EXPECT_EQ(UserLocale::languageName(0x0407), QStringLiteral("German (Germany)"));
    EXPECT_EQ(UserLocale::languageName(0x0409), QStringLiteral("English (United States)"));
    EXPECT_EQ(UserLocale::languageName(0x0C07), QStringLiteral("German (Austria)"));
    EXPECT_EQ(UserLocale::languageName(0x0000), QStringLiteral("Language Neutral"));
    // 0x10407 would become German if it were cut to 16 bits.
    for (quint32 unknown : {0x0499u, 0xFFFFu, 0x10407u})
        EXPECT_FALSE(UserLocale::languageName(unknown)) << unknown;
}
