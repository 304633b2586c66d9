#pragma once
// The rules of the about box, without widgets: the version line, the language menu built from the
// language libraries found, and the language switch that relocalises every loaded window.
#include "platform/app/ProgramInfo.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace mvx {

// The version line: " 1.2 Build 16" for 1.2 with revision 16 (the major version and the revision
// keep the blank of a number written as text).
QString programVersionText(const platform::ProgramVersion& version);

// One entry of the language menu: the language's name, and its language id as text.
struct LanguageItem {
    QString caption;
    QString tag;
};

// The menu for the codes of strLanguages, in their order; one "No languages loaded" entry for
// language 1033 when none was found.
QList<LanguageItem> languageMenuItems(const QStringList& codes);

// The language id an entry's tag holds: leading blanks skipped, digits read up to the first other
// character; 0 without any.
qint32 languageIdFromTag(const QString& tag);

// What the language switch works on. The windows are the loaded windows of the program; the switch
// reaches their caption routines by name ("<window name>_Auto_Init"), like the main window's grid
// set-ups.
class LanguageSwitchHost {
public:
    virtual ~LanguageSwitchHost() = default;
    virtual void setWaitCursor(bool wait) = 0;
    virtual void initializeLanguages() = 0;
    virtual QList<QObject*> loadedWindows() = 0;
    virtual void setFontsForWindow(QObject* window) = 0;
    virtual void redrawControls(QObject* window) = 0;
};

// Switches the user interface to the language of the tag, at once and for the rest of the run:
// every loaded window gets the fonts and captions of the language, and the main window's grids
// their headers. Whatever fails along the way is passed over without a word.
void switchLanguage(const QString& tag, LanguageSwitchHost& host);

} // namespace mvx
