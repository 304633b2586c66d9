/*
 * Records notifier calls as lines of text and reads them back. A client finds the server component
 * through the registry, asks it for the service and calls that; both calls end in append(), which
 * looks up the journal path, escapes the id and writes one line. readNotifierJournal() undoes
 * these steps, so the time format, the TAB layout and the id escapes must stay alike on both
 * sides.
 */
#include "servercomponents/notifier/NotifierJournal.h"

#include "platform/app/ProgramInfo.h"
#include "platform/registry/PlatformSettings.h"

#include <QDir>
#include <QFile>

namespace mvx {

using platform::ComError;

namespace {

// Used for writing and for parsing: lines written with another pattern fail to parse and are left
// out on reading.
const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

QString components()
{
    return QString::fromLatin1(platform::kComponentsSettingsSection);
}

// Escaping '%' as well makes this reversible: an id holding the text "%09" is written as "%2509"
// and does not come back as a TAB.
QString encodeId(const QString& id)
{
    QString out;
    out.reserve(id.size());
    for (const QChar c : id) {
        switch (c.unicode()) {
        case u'%': out += QStringLiteral("%25"); break;
        case u'\t': out += QStringLiteral("%09"); break;
        case u'\r': out += QStringLiteral("%0D"); break;
        case u'\n': out += QStringLiteral("%0A"); break;
        default: out += c;
        }
    }
    return out;
}

// One pass that does not look again at its own output: "%2509" gives '%' from "%25", then "09" is
// copied. A '%' too near the end for two digits is kept as it stands.
QString decodeId(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 2 < text.size()) {
            bool ok = false;
            const int code = text.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

void append(const QString& operation, const QString& id)
{
    const QString path = notifierJournalPath();
    const QByteArray line =
        (QDateTime::currentDateTime().toString(kTimeFormat) + u'\t' + operation + u'\t' + encodeId(id) + u'\n').toUtf8();
    QFile file(path);
    // One write per line in append mode, so lines of calls made one after another never mix.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(line) != line.size() || !file.flush())
        throw ComError(platform::comcode::Fail,
                       QStringLiteral("The notifier journal cannot be written: ") + QDir::toNativeSeparators(path));
}

} // namespace

QString notifierServerClassId()
{
    // Trimmed before the test, so a setting of blanks only falls back to the default.
    const QString configured =
        platform::platformSettingText(components(), QString::fromLatin1(kNotifierClassIdSetting)).trimmed();
    return configured.isEmpty() ? QString::fromLatin1(kNotifierServerClassId) : configured;
}

QString notifierJournalPath()
{
    // Looked up at each call, so a changed variable takes effect with the next line written; an
    // empty one counts as not set.
    const QString fromEnvironment = qEnvironmentVariable(kNotifierJournalVariable);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString configured = platform::platformSettingText(components(), QString::fromLatin1(kNotifierJournalSetting));
    if (!configured.isEmpty())
        return configured;
    return QDir(platform::ProgramInfo::programFolder()).filePath(QString::fromLatin1(kNotifierJournalFileName));
}

QList<NotifierJournalEntry> readNotifierJournal(const QString& path)
{
    QList<NotifierJournalEntry> entries;
    QFile file(path);
    // Any failure to open gives an empty list, not an error.
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QStringList fields = QString::fromUtf8(raw).split(u'\t');
        // The piece after the last line break is empty and has one field, so it drops out here, as
        // does a line cut off before its second TAB.
        if (fields.size() != 3)
            continue;
        NotifierJournalEntry e{QDateTime::fromString(fields[0], kTimeFormat), fields[1], decodeId(fields[2])};
        if (e.time.isValid())
            entries << e;
    }
    return entries;
}

void JournalNotifier::ResyncSubscriber(const QString& subscriberObjectId)
{
    append(QStringLiteral("resync"), subscriberObjectId);
}

void JournalNotifier::RemoveSubscriber(const QString& subscriberObjectId)
{
    append(QStringLiteral("remove"), subscriberObjectId);
}

platform::ComObjectPtr JournalNotifierServer::GetService(const QString& name)
{
    if (name.compare(QLatin1String(kNotifierServiceName), Qt::CaseInsensitive) != 0)
        throw ComError(platform::comcode::InvalidArg, QStringLiteral("The server has no service named \"") + name +
                                                          QStringLiteral("\"."));
    return std::make_shared<JournalNotifier>();
}

void registerNotifier(platform::ComponentRegistry& registry)
{
    // The class id is read once, here; a setting changed later does not move the registration.
    registry.registerClass(QString(), notifierServerClassId(), [] { return std::make_shared<JournalNotifierServer>(); });
}

} // namespace mvx
