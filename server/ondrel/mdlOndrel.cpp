/*
 * Reads the installed server's version and connector from the registry. getVersion splits each of
 * two DWORDs into two halves of four hexadecimal digits and makes four numbers of them.
 * isVersionAtLeast compares versions as text, so both sides go through formatVersionKey.
 * getMailstoreType looks a ProgID up in a fixed table and ends the program when nothing matches.
 * An AppError from a registry read is logged here, and what was not read keeps its zero or empty
 * default.
 */
#include "server/ondrel/mdlOndrel.h"

#include "server/state/ProgramEnd.h"
#include "support/common/AppError.h"
#include "support/localize/modLocalize.h"
#include "support/log/Log.h"
#include "support/prompt/Prompt.h"
#include "support/registry/RegistryAPI.h"

#include <limits>

namespace mvx {

namespace {

const QString kVersionKey = QStringLiteral("Software\\Telvanor\\");
const QString kSystemParametersKey = QStringLiteral("SOFTWARE\\Telvanor\\SystemParameters\\1.0");

// The value as eight upper-case hexadecimal digits.
QString hex8(quint32 value)
{
    // The padding fixes where the halves lie: 0x40000 gives "00040000", whose left(4) is "0004";
    // unpadded, "40000" would give "4000".
    return QString::number(value, 16).toUpper().rightJustified(8, u'0');
}

// The number the leading digits of the text make in that base; no digits give 0. Only digits are
// read, so a group such as "1E05" is 1 and never an exponent.
qint16 leadingNumber(const QString& text, int base)
{
    qint64 n = 0;
    for (const QChar c : text) {
        const int digit = c.isDigit() ? c.digitValue()
                          : (base == 16 && c.toUpper() >= u'A' && c.toUpper() <= u'F') ? c.toUpper().unicode() - 'A' + 10
                                                                                        : -1;
        if (digit < 0 || digit >= base)
            break;
        n = n * base + digit;
    }
    // The cap keeps the cast from wrapping: hexadecimal "FFFF" is 65535 and becomes 32767, where a
    // plain cast would give -1.
    return qint16(qMin<qint64>(n, std::numeric_limits<qint16>::max()));
}

quint32 readDword(const QString& key, const QString& name)
{
    return quint32(GetRegValue(HKEY_LOCAL_MACHINE, key, name, REG_DWORD, 0).toInt());
}

QString pad3(qint16 n)
{
    return QString::number(n).rightJustified(3, u'0');
}

} // namespace

typeOndrelVersion getVersion()
{
    ProcScope scope(QStringLiteral("[mdlOndrel]getVersion"));
    typeOndrelVersion v;
    try {
        const QString major = hex8(readDword(kVersionKey, QStringLiteral("Version Number")));
        v.nMajor = leadingNumber(major.left(4), 10);
        v.nMinor = leadingNumber(major.right(4), 10);
    } catch (const AppError& e) {
        // Major and minor stay 0; the build is still read, because it has its own try block.
        scope.logError(e);
    }
    try {
        const QString build = hex8(readDword(kVersionKey, QStringLiteral("Build Number")));
        v.nBuild = leadingNumber(build.left(4), 10);
        // Only the revision is read as hexadecimal: 0x0004000B gives build 4 and revision 11,
        // while a build half of "0012" is 12, not 18.
        v.nRevision = leadingNumber(build.right(4), 16);
    } catch (const AppError& e) {
        scope.logError(e);
    }
    v.strVersion = QString::number(v.nMajor) + u'.' + QString::number(v.nMinor) + u'(' + QString::number(v.nBuild) +
                   u'.' + QString::number(v.nRevision) + u')';
    return v;
}

QString formatVersionKey(const typeOndrelVersion& version)
{
    return pad3(version.nMajor) + u'.' + pad3(version.nMinor) + u'.' + pad3(version.nBuild) + u'.' +
           pad3(version.nRevision);
}

// Padding makes text order follow number order for numbers of up to three digits: "010" sorts
// after "009", but "10" would sort before "9". A major number that could not be read is 0, so a
// requirement of 4.0 is then not met.
bool isVersionAtLeast(qint16 nMajor, qint16 nMinor, qint16 nBuild, qint16 nRevision)
{
    typeOndrelVersion required;
    required.nMajor = nMajor;
    required.nMinor = nMinor;
    required.nBuild = nBuild;
    required.nRevision = nRevision;
    // Plain text comparison, character by character.
    return formatVersionKey(getVersion()).compare(formatVersionKey(required)) >= 0;
}

MailstoreType getMailstoreType()
{
    const QString tag = QStringLiteral("[mdlOndrel]getMailstoreType");
    ProcScope scope(tag);
    QString progId;
    try {
        progId = GetRegValue(HKEY_LOCAL_MACHINE, kSystemParametersKey, QStringLiteral("QelProgID"), REG_SZ, QString())
                     .toString();
    } catch (const AppError& e) {
        // progId is still empty after a failed read and matches no connector, so the call goes on
        // to the prompt below.
        scope.log(errorLineText(e.number(), e.description()) + QStringLiteral(" Line: 0"), lvlError);
    }

    struct Connector {
        const char* progId;
        MailstoreType type;
        const char* line;
    };
    static const Connector connectors[] = {
        {"TLDsDomino.TlQelDomino.1", mstDomino, "Mailstore Type = Domino"},
        {"TlQelADSvr.TlQelAD.1", mstExchange2000, "Mailstore Type = Exchange 2000/2003"},
        {"TlDSEx55.TlQelEx55.1", mstExchange55, "Mailstore Type = Exchange 5.5"},
    };
    for (const Connector& c : connectors) {
        if (progId.compare(QLatin1String(c.progId), Qt::CaseInsensitive) == 0) {
            scope.log(QLatin1String(c.line), lvlInfo);
            return c.type;
        }
    }

    const QString text = myLoadResString(1086) + progId + myLoadResString(1087);
    PromptRequest request;
    request.text = text;
    request.buttons = PromptButtons::Ok;
    request.icon = PromptIcon::Critical;
    prompt().ask(request);
    gLog().log(text, lvlError, tag);
    // Ends here; without the exit routine, so no exit line is written either.
    scope.dismiss();
    endProgramNow();
    // The return type needs a value here; it does not mean that Exchange 5.5 was found.
    return mstExchange55;
}

} // namespace mvx
