#include "windows/about/AboutLogic.h"

#include "support/localize/modLocalize.h"

#include <QByteArray>
#include <QMetaObject>
#include <QPointer>

namespace mvx {

namespace {

// A number written as text carries a blank where its sign would be.
QString numberWithSignBlank(int n)
{
    return n < 0 ? QString::number(n) : QLatin1Char(' ') + QString::number(n);
}

template <class Step>
void passOver(Step&& step)
{
    try {
        step();
    } catch (...) {
        // The switch goes on with its next step whatever went wrong, and says nothing.
    }
}

// Calls a routine with no arguments by its name; false when the object has none of that name.
bool callByName(QObject* object, const QString& routine)
{
    const QByteArray name = routine.toLatin1();
    if (object->metaObject()->indexOfMethod(name + "()") < 0)
        return false;
    return QMetaObject::invokeMethod(object, name.constData(), Qt::DirectConnection);
}

} // namespace

QString programVersionText(const platform::ProgramVersion& version)
{
    return numberWithSignBlank(version.major) + QLatin1Char('.') + QString::number(version.minor) +
           QStringLiteral(" Build") + numberWithSignBlank(version.revision);
}

QList<LanguageItem> languageMenuItems(const QStringList& codes)
{
    QList<LanguageItem> items;
    if (!codes.isEmpty() && !codes.first().isEmpty()) {
        for (const QString& code : codes)
            items.append({getLanguageNameFromCode(code), QString::number(getLanguageID(code))});
    } else {
        items.append({myLoadResString(1036), QStringLiteral("1033")});
    }
    return items;
}

qint32 languageIdFromTag(const QString& tag)
{
    qsizetype i = 0;
    while (i < tag.size() && tag.at(i) == QLatin1Char(' '))
        ++i;
    qint64 value = 0;
    for (; i < tag.size() && tag.at(i).isDigit() && tag.at(i).unicode() < 128; ++i) {
        value = value * 10 + (tag.at(i).unicode() - '0');
        if (value > 0x7FFFFFFF)
            return 0;
    }
    return qint32(value);
}

void switchLanguage(const QString& tag, LanguageSwitchHost& host)
{
    passOver([&] { host.setWaitCursor(true); });
    nLanguageID = languageIdFromTag(tag);
    passOver([&] { host.initializeLanguages(); });

    QList<QPointer<QObject>> windows;
    passOver([&] {
        for (QObject* w : host.loadedWindows())
            windows.append(w);
    });
    QPointer<QObject> mainWindow;
    for (const QPointer<QObject>& window : windows) {
        if (!window)
            continue;
        passOver([&] { host.setFontsForWindow(window); });
        // A window without a public caption routine keeps its texts.
        if (window)
            passOver([&] { callByName(window, window->objectName() + QStringLiteral("_Auto_Init")); });
        if (window)
            passOver([&] { host.redrawControls(window); });
        if (window && !mainWindow && window->objectName() == QLatin1String("frmMain"))
            mainWindow = window;
    }

    // The grid headers are not captions of the main window's caption routine.
    if (mainWindow)
        passOver([&] { callByName(mainWindow, QStringLiteral("setupNonSubGridColumns")); });
    if (mainWindow)
        passOver([&] { callByName(mainWindow, QStringLiteral("setupSubGridColumns")); });

    passOver([&] { host.setWaitCursor(false); });
}

} // namespace mvx
