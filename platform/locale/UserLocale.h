#pragma once
// The user's language as a Windows language id (LANGID), taken from the POSIX locale, and English
// names of language ids: the Linux form of GetUserDefaultLangID and VerLanguageName.
#include <QString>
#include <optional>

namespace platform {

class UserLocale {
public:
    static constexpr quint16 englishUnitedStates = 0x0409;

    // The LANGID of the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty; 0x0409 when
    // none is set or it names the C/POSIX locale or a language without a LANGID here.
    static quint16 userDefaultLangId();

    // LANGID of a locale name such as "de_AT.UTF-8" or "fr_CA@euro" (also "de-AT"). A known language
    // with an unknown or missing territory gives that language's main LANGID.
    static quint16 langIdFromLocaleName(const QString& name);

    // English name of a LANGID, such as "German (Germany)"; nullopt for an id without a name.
    static std::optional<QString> languageName(quint32 langId);

    // Tests fix the user's language with this instead of the environment.
    static void overrideUserDefaultLangId(quint16 langId);
    static void clearOverride();
};

} // namespace platform
