#include "platform/debugoutput/StreamDebugOutput.h"

#include <QFile>
#include <cstdio>

namespace platform {

void StreamDebugOutput::write(const QString& message)
{
    // Line breaks inside a message would split it for the reader.
    QString text = message;
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QByteArray line = text.toUtf8() + '\n';

    const QString target = qEnvironmentVariable(kFileVariable);
    if (!target.isEmpty()) {
        QFile file(target);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(line);
        return;  // a debug channel never fails its caller
    }
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

std::shared_ptr<DebugOutput> DebugOutput::system()
{
    static const std::shared_ptr<DebugOutput> output = std::make_shared<StreamDebugOutput>();
    return output;
}

} // namespace platform
