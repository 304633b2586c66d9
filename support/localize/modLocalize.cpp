/*
 * Keeps the current language in a few globals that the text lookups and font choices read.
 * InitalizeLanguages settles the language id, loads the matching library, lists the libraries
 * present and then refreshes the fonts of the open windows. Text lookups try that library first
 * and the English table second. Ids and codes are converted both ways through one table. A font
 * change can be undone, because each control's design family is stored on the control before the
 * first change.
 */
#include "support/localize/modLocalize.h"

#include "platform/app/ProgramInfo.h"
#include "platform/locale/UserLocale.h"
#include "resources/strings/EnglishStrings.h"
#include "support/prompt/Prompt.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QWidget>

namespace mvx {

std::optional<platform::PeStringTable> hLanguageDll;
qint32 nLanguageID = 0;
QStringList strLanguages;

namespace {

const QString applicationTitle = QStringLiteral("Movarex");
const QLatin1String libraryPrefix("mvxbrandingres_");
constexpr qsizetype libraryTextLimit = 1199;  // a 1,200-character buffer less its terminator

struct LanguageCode {
    quint16 id;
    const char* code;
};

// Searched forwards by id and backwards by code, so the order of rows matters: ENU stands here
// twice, and the row for 0x0409 has to come after the one for 0x0000.
const LanguageCode languageCodes[] = {
    {0x0000, "ENU"}, {0x0407, "DEU"}, {0x0409, "ENU"}, {0x040A, "ESP"}, {0x040C, "FRA"},
    {0x0410, "ITA"}, {0x0411, "JPN"}, {0x0413, "NLD"}, {0x0414, "NOR"}, {0x0416, "PTB"},
    {0x0807, "DES"}, {0x0809, "ENG"}, {0x080A, "ESM"}, {0x080C, "FRB"}, {0x0810, "ITS"},
    {0x0813, "NLB"}, {0x0814, "NON"}, {0x0816, "PTG"}, {0x0C07, "DEA"}, {0x0C09, "ENA"},
    {0x0C0A, "ESN"}, {0x0C0C, "FRC"}, {0x1007, "DEL"}, {0x1009, "ENC"}, {0x100A, "ESG"},
    {0x100C, "FRS"}, {0x1407, "DEC"}, {0x1409, "ENZ"}, {0x140A, "ESC"}, {0x140C, "FRL"},
    {0x1809, "ENI"}, {0x180A, "ESA"}, {0x1C0A, "ESD"}, {0x200A, "ESV"}, {0x240A, "ESO"},
    {0x280A, "ESR"}, {0x2C0A, "ESS"}, {0x480A, "ESH"}, {0x4C0A, "ESI"}, {0x500A, "ESU"},
};

struct LanguageFont {
    int charset;
    QString name;
};

// An empty family name means that the language has no font of its own, which setFontForControl
// takes as the order to go back to the design font.
LanguageFont fontForLanguage(qint32 langId)
{
    // The whole id is compared, not just its primary language, so another Chinese id such as
    // 0x0C04 ends in the default case.
    switch (langId) {
    case 0x0404:  // PMingLiU
        return {136, QString::fromUtf16(u"\u65B0\u7D30\u660E\u9AD4")};
    case 0x0411:  // MS PGothic
        return {128, QString::fromUtf16(u"\uFF2D\uFF33\u0020\uFF30\u30B4\u30B7\u30C3\u30AF")};
    case 0x0412:  // Gulim
        return {129, QString::fromUtf16(u"\uAD74\uB9BC")};
    case 0x0804:  // SimSun
        return {134, QString::fromUtf16(u"\u5B8B\u4F53")};
    default:
        return {1, QString()};
    }
}

// The family a control had before a language font replaced it.
const char* const designFamilyProperty = "designFontFamily";

void reportError(const QString& where, const QString& description)
{
    PromptRequest request;
    request.text = where + description;
    request.title = applicationTitle;
    request.buttons = PromptButtons::Ok;
    prompt().ask(request);
}

// The program folder's files in name order, as the folder lists them.
std::optional<QStringList> programFolderFiles()
{
    QDir folder(platform::ProgramInfo::programFolder());
    // An empty folder name needs its own test, since QDir would take it for the current directory.
    if (platform::ProgramInfo::programFolder().isEmpty() || !folder.exists())
        return std::nullopt;
    // Sorting without regard to case sets the order of strLanguages and decides which file wins
    // when several names differ from the wanted one only in case.
    return folder.entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
}

// The library file for a code, found whatever the letter case of its name; an exact match first.
std::optional<platform::PeStringTable> loadLanguageLibrary(const QString& code)
{
    const QString wanted = QStringLiteral("MVXBrandingres_") + code + QStringLiteral(".dll");
    std::optional<QStringList> files = programFolderFiles();
    if (!files)
        return std::nullopt;
    QString chosen;
    for (const QString& name : *files) {
        if (name == wanted) {
            chosen = name;
            break;
        }
        if (chosen.isEmpty() && name.compare(wanted, Qt::CaseInsensitive) == 0)
            chosen = name;
    }
    if (chosen.isEmpty())
        return std::nullopt;
    return platform::PeStringTable::load(platform::ProgramInfo::programFolder() + QLatin1Char('/') + chosen);
}

// "" when the control takes its font from its parent.
void rememberDesignFont(QWidget* control)
{
    // Stored once only: by a later call the control may already carry a language font, and noting
    // that one would lose the design family.
    if (!control->property(designFamilyProperty).isValid())
        control->setProperty(designFamilyProperty,
                             control->testAttribute(Qt::WA_SetFont) ? control->font().family() : QString(""));
}

void collectControls(QWidget* parent, QList<QWidget*>& controls)
{
    // Recursion reaches the nested controls. Children that are no widgets, such as layouts, are
    // skipped, and an owned window is passed over with everything below it.
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // A window inside a window (a dialog owned by it) is a window of its own, not a control.
        if (!widget || widget->isWindow())
            continue;
        controls.append(widget);
        collectControls(widget, controls);
    }
}

} // namespace

void InitalizeLanguages()
{
    // Zero means that no language is chosen yet; an id set before the call is kept, which is how
    // another language is selected.
    if (nLanguageID == 0)
        nLanguageID = platform::UserLocale::userDefaultLangId();

    hLanguageDll.reset();

    // The range is checked before the cast, which would otherwise fold an id such as 0x10409 onto
    // 0x0409.
    const QString code = (nLanguageID >= 0 && nLanguageID <= 0xFFFF) ? getLanguageCode(quint16(nLanguageID))
                                                                     : QStringLiteral("ERROR");
    // Without a matching file this stays empty, and myLoadResString then takes its texts from the
    // English table.
    hLanguageDll = loadLanguageLibrary(code);

    strLanguages.clear();
    if (std::optional<QStringList> files = programFolderFiles()) {
        for (const QString& name : *files) {
            // The prefix is 15 characters long and the three after it are the code, so
            // "MVXBrandingres_DEU.dll" gives "DEU". The code keeps the letter case it has in the
            // file name.
            if (name.left(15).toLower() == libraryPrefix)
                strLanguages.append(name.mid(15, 3));
        }
    } else {
        reportError(QStringLiteral("Error in InitalizeLanguages: "), QStringLiteral("Path not found"));
    }
    if (strLanguages.isEmpty())
        strLanguages.append(QString());

    // Widgets exist only under a QApplication; with a plain core application, or none at all, the
    // font step is skipped.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        const QList<QWidget*> windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows)
            setFontsForForm(window);
    }
}

QString myLoadResString(int id)
{
    // An id that the loaded library lacks still goes on to the English table, so a library may be
    // only partly translated.
    if (hLanguageDll) {
        if (std::optional<QString> text = hLanguageDll->text(id))
            return text->left(libraryTextLimit);
    }
    if (std::optional<QString> text = englishText(id))
        return *text;
    reportError(QStringLiteral("error in myLoadResString: "),
                QStringLiteral("Resource with identifier '%1' not found").arg(id));
    return QString();
}

QString getLanguageCode(quint16 langId)
{
    for (const LanguageCode& row : languageCodes) {
        if (row.id == langId)
            return QString::fromLatin1(row.code);
    }
    return QStringLiteral("ERROR");
}

quint16 getLanguageID(const QString& code)
{
    // Read from the end, so "ENU" gives 1033 rather than 0.
    for (auto it = std::rbegin(languageCodes); it != std::rend(languageCodes); ++it) {
        if (code == QLatin1String(it->code))
            return it->id;
    }
    return 1033;
}

QString getLanguageName(quint32 langId)
{
    return platform::UserLocale::languageName(langId).value_or(QStringLiteral("(error)"));
}

QString getLanguageNameFromCode(const QString& code) { return getLanguageName(getLanguageID(code)); }

// Asks for the user's default afresh instead of using nLanguageID, so a language chosen in the
// program does not change this code.
QString getUserLanguageCode() { return getLanguageCode(platform::UserLocale::userDefaultLangId()); }

void setFontsForForm(QWidget* window)
{
    if (!window)
        return;
    QList<QWidget*> controls;
    collectControls(window, controls);
    // Note every design font before any control changes, since a change shows through in the
    // controls that take their parent's font.
    for (QWidget* control : controls)
        rememberDesignFont(control);
    for (QWidget* control : controls)
        setFontForControl(control);
}

void setFontForControl(QWidget* control)
{
    if (!control)
        return;
    const LanguageFont font = fontForLanguage(nLanguageID);
    control->setProperty("charset", font.charset);

    QString family = font.name;
    if (family.isEmpty()) {
        // Western text: back to the design font, if a language font ever replaced it.
        const QVariant design = control->property(designFamilyProperty);
        // No stored family means that no language font was ever set here, so there is nothing to
        // restore.
        if (!design.isValid())
            return;
        family = design.toString();
        if (family.isEmpty()) {
            control->setFont(QFont());  // takes its parent's font again
            return;
        }
    } else {
        // Needed when this is called for a single control; after setFontsForForm the family is
        // already stored and this does nothing.
        rememberDesignFont(control);
    }
    if (control->property(designFamilyProperty).toString().isEmpty()) {
        QFont changed;  // only the family, the rest still comes from the parent
        changed.setFamily(family);
        control->setFont(changed);
    } else {
        // This control has a font of its own, so its size and style are copied and only the family
        // differs.
        QFont changed = control->font();
        changed.setFamily(family);
        control->setFont(changed);
    }
}

} // namespace mvx
