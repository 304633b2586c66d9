#pragma once
// Movarex's texts in the user's language: looked up by id (1000 to 1109) in the language library
// "MVXBrandingres_<code>.dll" beside the program, else in the program's own English table. Also
// the list of libraries present, language ids <-> three-letter codes, language names, and the fonts
// that Chinese, Japanese and Korean need.
#include "platform/peresources/PeStringTable.h"

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace mvx {

// The loaded language library; empty when none is loaded.
extern std::optional<platform::PeStringTable> hLanguageDll;
// The current language id: 0 until the first InitalizeLanguages, which sets the user's default.
extern qint32 nLanguageID;
// Codes of the language libraries in the program folder, in folder order; one empty text when none.
extern QStringList strLanguages;

// Loads the library for nLanguageID (the user's default at the first call), rebuilds strLanguages
// and gives every loaded window the fonts of that language.
void InitalizeLanguages();

// The text with this id from the language library, else from the English table. A text of the
// library is at most 1,199 characters long. A text missing from both is reported and gives "".
QString myLoadResString(int id);

// Three-letter code of a language id, "ERROR" for an id without one.
QString getLanguageCode(quint16 langId);
// Language id of a three-letter code (exact, case-sensitive); 1033 for a code without one.
quint16 getLanguageID(const QString& code);
// English name of a language id, or "(error)".
QString getLanguageName(quint32 langId);
QString getLanguageNameFromCode(const QString& code);
// Code of the user's default language, or "ERROR".
QString getUserLanguageCode();

// Gives every control of the window the font of nLanguageID; the window itself is left as it is.
void setFontsForForm(QWidget* window);
// Sets the control's character set (kept in its dynamic property "charset") and font family for
// nLanguageID. For languages without a font of their own the control keeps its design font.
void setFontForControl(QWidget* control);

} // namespace mvx
