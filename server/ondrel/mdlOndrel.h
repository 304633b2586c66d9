#pragma once
// Which voice-mail server is installed here and which message store it uses, read afresh from the
// server's registry values at every call.
#include <QString>
#include <QtGlobal>

namespace mvx {

struct typeOndrelVersion {
    qint16 nMajor = 0;
    qint16 nMinor = 0;
    qint16 nBuild = 0;
    // A revision above 32767 is kept as 32767: it still compares as at least every smaller one.
    qint16 nRevision = 0;
    // major.minor(build.revision), e.g. 4.0(4.11).
    QString strVersion;
};

enum MailstoreType : qint32 { mstExchange55 = 0, mstExchange2000 = 1, mstDomino = 2 };

typeOndrelVersion getVersion();
// True when the installed version is at least the given one.
bool isVersionAtLeast(qint16 nMajor, qint16 nMinor, qint16 nBuild, qint16 nRevision);
// The four numbers zero-padded to three digits and joined by '.': the text versions compare as.
QString formatVersionKey(const typeOndrelVersion& version);

// The message store of the configured connector. An unknown connector is reported to the user and
// the log, and the program ends at once (endProgramNow).
MailstoreType getMailstoreType();

} // namespace mvx
