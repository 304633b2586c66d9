#pragma once
// One side of a migration: the subscriber whose identity moves (source) or the mail user that
// becomes its new directory account (target). A plain record; the windows fill it, the move reads it.
#include <QString>
#include <QtGlobal>

namespace mvx {

class classSubData {
public:
    QString strDirectoryID;
    QString strObjectId;
    QString strDisplayName;
    QString strAlias;
    QString strFirstName;
    QString strLastName;
    QString strDTMFAccessID;
    QString strCallHandlerObjectID;
    qint32 nSubscriberType = 0;
    QString strMailboxDN;
    QString strMailServer;

    // Writes the text fields to the run log, one line each, display name first.
    void dumpValues() const;
};

} // namespace mvx
