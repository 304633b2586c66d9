/*
 * Writes a record's text fields to the run log as an aligned list under one tag.
 */
#include "server/subdata/classSubData.h"

#include "support/log/Log.h"

namespace mvx {

void classSubData::dumpValues() const
{
    const QString tag = QStringLiteral("[classSubData]dumpValues");
    const auto line = [&tag](const char* name, const QString& value) {
        // Names are padded to 23 characters so the equals signs line up: the longest,
        // strCallHandlerObjectID, has 22 and gets one blank, strAlias has 8 and gets 15.
        gLog().log(QString::fromLatin1(name).leftJustified(23) + QStringLiteral("= ") + value, lvlInfo, tag);
    };
    gLog().log(QStringLiteral("classSubData Dump") + QString(41, u'-'), lvlInfo, tag);
    line("strDisplayName", strDisplayName);
    line("strDirectoryID", strDirectoryID);
    line("strObjectID", strObjectId);
    line("strAlias", strAlias);
    line("strFirstName", strFirstName);
    line("strLastName", strLastName);
    line("strDTMFAccessID", strDTMFAccessID);
    line("strCallHandlerObjectID", strCallHandlerObjectID);
    line("strMailboxDN", strMailboxDN);
    line("strMailServer", strMailServer);
}

} // namespace mvx
