#include "platform/text/Ansi.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace platform {

QByteArray toAnsi(const QString& text)
{
    QStringEncoder encoder("windows-1252", QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        return text.toLatin1();
    QByteArray out;
    out.reserve(text.size());
    // Encode character by character so an unmappable one turns into '?' instead of failing the text.
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        QByteArray one = encoder.encode(QStringView(text).mid(i, len));
        if (encoder.hasError() || one.isEmpty()) {
            out.append('?');
            encoder.resetState();
        } else {
            out.append(one);
        }
        i += len - 1;
    }
    return out;
}

QString fromAnsi(const QByteArray& bytes)
{
    QStringDecoder decoder("windows-1252", QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

} // namespace platform
