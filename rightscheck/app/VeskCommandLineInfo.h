#pragma once
// Vesk's command line: "/I:<input list>", "/O:<result file>" and "/F" (grant instead of check).
#include <QString>
#include <QStringList>

namespace vesk {

class CVeskCommandLineInfo {
public:
    QString m_strInputFile;
    QString m_strOutputFile = QStringLiteral("Vesk.out");
    bool m_bFix = false;

    // One argument, without its leading '/' or '-' when isSwitch. Only switches count, judged by
    // their first letter in either case; I and O take the text from the third character on.
    void ParseParam(const QString& param, bool isSwitch, bool isLast);
};

// Feeds every argument to ParseParam, in order, as the platform's parser does: an argument that
// starts with '/' or '-' is a switch and loses that character.
void ParseCommandLine(CVeskCommandLineInfo& info, const QStringList& arguments);

} // namespace vesk
