/*
 * Turns the arguments into the run's options and logs each one set; when a switch is repeated, its
 * last value wins.
 */
#include "rightscheck/app/VeskCommandLineInfo.h"

#include "rightscheck/runlog/RunLog.h"

namespace vesk {

void CVeskCommandLineInfo::ParseParam(const QString& param, bool isSwitch, bool /*isLast*/)
{
    // A lone "/" arrives here as an empty text, which has no first character to look at.
    if (!isSwitch || param.isEmpty())
        return;
    switch (param.at(0).toUpper().unicode()) {
    case u'F':
        m_bFix = true;
        VESK_LOG(u"/F parameter forcing Vesk to FIX rights", 0);
        break;
    // "/I:list.txt" arrives as "I:list.txt" and gives "list.txt"; "/I" alone gives an empty name.
    case u'I':
        // The second character is passed over whatever it is (the colon of "/I:").
        m_strInputFile = param.mid(2);
        VESK_LOG(formatWideText(u"Setting input file to %s", m_strInputFile), 0);
        break;
    case u'O':
        // A bare "/O" replaces the default name with an empty one.
        m_strOutputFile = param.mid(2);
        VESK_LOG(formatWideText(u"Setting output file to %s", m_strOutputFile), 0);
        break;
    default:
        break;
    }
}

void ParseCommandLine(CVeskCommandLineInfo& info, const QStringList& arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const bool isSwitch = argument.startsWith(u'/') || argument.startsWith(u'-');
        info.ParseParam(isSwitch ? argument.mid(1) : argument, isSwitch, i + 1 == arguments.size());
    }
}

} // namespace vesk
