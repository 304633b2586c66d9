/*
 * Turns POSIX locale names into Windows language ids and ids into English names, both by linear
 * search of one fixed table. A query for the user's language takes the override if one is set,
 * otherwise the first non-empty environment variable, whose value goes through the name parser.
 * Parsing tries language and territory together, then the language alone, and falls back to US
 * English, so it yields an id for any input; only the name lookup can come back empty. The
 * override is process-wide state, and nothing else is remembered between calls.
 */
#include "platform/locale/UserLocale.h"

#include <QStringView>

namespace platform {
namespace {

// Two rows may share an id: 0x0414 stands under both nb_NO and no_NO so that either name finds it,
// and a lookup by id takes the first.
struct Language {
    quint16 id;
    const char* posix;  // "ll_TT"; empty for ids no POSIX locale names
    const char* name;
};

// The first row of each language is the one a bare language name ("de", "es") maps to.
const Language languages[] = {
    {0x0000, "", "Language Neutral"},
    {0x0409, "en_US", "English (United States)"},
    {0x0809, "en_GB", "English (United Kingdom)"},
    {0x0C09, "en_AU", "English (Australia)"},
    {0x1009, "en_CA", "English (Canada)"},
    {0x1409, "en_NZ", "English (New Zealand)"},
    {0x1809, "en_IE", "English (Ireland)"},
    {0x1C09, "en_ZA", "English (South Africa)"},
    {0x2009, "en_JM", "English (Jamaica)"},
    {0x2809, "en_BZ", "English (Belize)"},
    {0x2C09, "en_TT", "English (Trinidad and Tobago)"},
    {0x3009, "en_ZW", "English (Zimbabwe)"},
    {0x3409, "en_PH", "English (Philippines)"},
    {0x4009, "en_IN", "English (India)"},
    {0x4409, "en_MY", "English (Malaysia)"},
    {0x4809, "en_SG", "English (Singapore)"},
    {0x0407, "de_DE", "German (Germany)"},
    {0x0807, "de_CH", "German (Switzerland)"},
    {0x0C07, "de_AT", "German (Austria)"},
    {0x1007, "de_LU", "German (Luxembourg)"},
    {0x1407, "de_LI", "German (Liechtenstein)"},
    {0x0C0A, "es_ES", "Spanish (Spain, International Sort)"},
    {0x040A, "", "Spanish (Spain, Traditional Sort)"},
    {0x080A, "es_MX", "Spanish (Mexico)"},
    {0x100A, "es_GT", "Spanish (Guatemala)"},
    {0x140A, "es_CR", "Spanish (Costa Rica)"},
    {0x180A, "es_PA", "Spanish (Panama)"},
    {0x1C0A, "es_DO", "Spanish (Dominican Republic)"},
    {0x200A, "es_VE", "Spanish (Venezuela)"},
    {0x240A, "es_CO", "Spanish (Colombia)"},
    {0x280A, "es_PE", "Spanish (Peru)"},
    {0x2C0A, "es_AR", "Spanish (Argentina)"},
    {0x300A, "es_EC", "Spanish (Ecuador)"},
    {0x340A, "es_CL", "Spanish (Chile)"},
    {0x380A, "es_UY", "Spanish (Uruguay)"},
    {0x3C0A, "es_PY", "Spanish (Paraguay)"},
    {0x400A, "es_BO", "Spanish (Bolivia)"},
    {0x440A, "es_SV", "Spanish (El Salvador)"},
    {0x480A, "es_HN", "Spanish (Honduras)"},
    {0x4C0A, "es_NI", "Spanish (Nicaragua)"},
    {0x500A, "es_PR", "Spanish (Puerto Rico)"},
    {0x540A, "es_US", "Spanish (United States)"},
    {0x040C, "fr_FR", "French (France)"},
    {0x080C, "fr_BE", "French (Belgium)"},
    {0x0C0C, "fr_CA", "French (Canada)"},
    {0x100C, "fr_CH", "French (Switzerland)"},
    {0x140C, "fr_LU", "French (Luxembourg)"},
    {0x180C, "fr_MC", "French (Monaco)"},
    {0x0410, "it_IT", "Italian (Italy)"},
    {0x0810, "it_CH", "Italian (Switzerland)"},
    {0x0413, "nl_NL", "Dutch (Netherlands)"},
    {0x0813, "nl_BE", "Dutch (Belgium)"},
    {0x0414, "nb_NO", "Norwegian, Bokm\xc3\xa5l (Norway)"},
    {0x0414, "no_NO", "Norwegian, Bokm\xc3\xa5l (Norway)"},
    {0x0814, "nn_NO", "Norwegian, Nynorsk (Norway)"},
    {0x0416, "pt_BR", "Portuguese (Brazil)"},
    {0x0816, "pt_PT", "Portuguese (Portugal)"},
    {0x0411, "ja_JP", "Japanese (Japan)"},
    {0x0412, "ko_KR", "Korean (Korea)"},
    {0x0804, "zh_CN", "Chinese (Simplified, PRC)"},
    {0x0404, "zh_TW", "Chinese (Traditional, Taiwan)"},
    {0x0C04, "zh_HK", "Chinese (Traditional, Hong Kong S.A.R.)"},
    {0x1004, "zh_SG", "Chinese (Simplified, Singapore)"},
    {0x1404, "zh_MO", "Chinese (Traditional, Macao S.A.R.)"},
    {0x0401, "ar_SA", "Arabic (Saudi Arabia)"},
    {0x0402, "bg_BG", "Bulgarian (Bulgaria)"},
    {0x0403, "ca_ES", "Catalan (Catalan)"},
    {0x0405, "cs_CZ", "Czech (Czech Republic)"},
    {0x0406, "da_DK", "Danish (Denmark)"},
    {0x0408, "el_GR", "Greek (Greece)"},
    {0x040B, "fi_FI", "Finnish (Finland)"},
    {0x040D, "he_IL", "Hebrew (Israel)"},
    {0x040E, "hu_HU", "Hungarian (Hungary)"},
    {0x040F, "is_IS", "Icelandic (Iceland)"},
    {0x0415, "pl_PL", "Polish (Poland)"},
    {0x0418, "ro_RO", "Romanian (Romania)"},
    {0x0419, "ru_RU", "Russian (Russia)"},
    {0x041A, "hr_HR", "Croatian (Croatia)"},
    {0x041B, "sk_SK", "Slovak (Slovakia)"},
    {0x041D, "sv_SE", "Swedish (Sweden)"},
    {0x081D, "sv_FI", "Swedish (Finland)"},
    {0x041E, "th_TH", "Thai (Thailand)"},
    {0x041F, "tr_TR", "Turkish (Turkey)"},
    {0x0422, "uk_UA", "Ukrainian (Ukraine)"},
    {0x0424, "sl_SI", "Slovenian (Slovenia)"},
    {0x0425, "et_EE", "Estonian (Estonia)"},
    {0x0426, "lv_LV", "Latvian (Latvia)"},
    {0x0427, "lt_LT", "Lithuanian (Lithuania)"},
    {0x042A, "vi_VN", "Vietnamese (Vietnam)"},
};

// Empty means the environment decides. A held 0 still counts as an override, since the test is for
// presence, not value.
std::optional<quint16> overridden;

} // namespace

quint16 UserLocale::langIdFromLocaleName(const QString& name)
{
    // language[_territory][.codeset][@modifier]
    QStringView rest(name);
    // Codeset and modifier are cut off first, since a codeset may hold a '-' that the separator
    // search below would find: "de.UTF-8" must become "de", not "de.UTF" with territory "8".
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == QLatin1Char('.') || rest[i] == QLatin1Char('@')) {
            rest = rest.left(i);
            break;
        }
    }

    qsizetype sep = rest.indexOf(QLatin1Char('_'));
    if (sep < 0)
        sep = rest.indexOf(QLatin1Char('-'));
    const QString language = (sep < 0 ? rest : rest.left(sep)).toString().toLower();
    const QString territory = sep < 0 ? QString() : rest.mid(sep + 1).toString().toUpper();
    if (language.isEmpty())
        return englishUnitedStates;

    // Without a territory this is "de_", which equals no row, so the prefix search decides. Rows
    // with an empty posix cannot match here, as full holds at least the '_'.
    const QString full = language + QLatin1Char('_') + territory;
    for (const Language& l : languages) {
        if (full == QLatin1String(l.posix))
            return l.id;
    }
    // The '_' keeps a short name from matching a longer language: "c" from the C locale would
    // otherwise hit ca_ES. Table order picks the row: "de_BE" has none of its own and gets de_DE,
    // 0x0407.
    const QString prefix = language + QLatin1Char('_');
    for (const Language& l : languages) {
        if (QLatin1String(l.posix).startsWith(prefix))
            return l.id;
    }
    return englishUnitedStates;  // C, POSIX and languages without a LANGID here
}

quint16 UserLocale::userDefaultLangId()
{
    if (overridden)
        return *overridden;
    // The first non-empty variable decides alone, even when its language is unknown: LC_ALL=C with
    // LANG=de_DE.UTF-8 gives 0x0409, not German. The environment is read on each call, so a change
    // to it shows in the next answer.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return langIdFromLocaleName(value);
    }
    return englishUnitedStates;
}

std::optional<QString> UserLocale::languageName(quint32 langId)
{
    // Ids are compared at full width, so 0x10409 finds nothing rather than being cut to 0x0409.
    for (const Language& l : languages) {
        if (l.id == langId)
            return QString::fromUtf8(l.name);
    }
    return std::nullopt;
}

void UserLocale::overrideUserDefaultLangId(quint16 langId) { overridden = langId; }

void UserLocale::clearOverride() { overridden.reset(); }

} // namespace platform
