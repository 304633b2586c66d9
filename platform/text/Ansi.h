#pragma once
// The files that the Windows programs read and write as "ANSI" text are Windows-1252 here.
#include <QByteArray>
#include <QString>

namespace platform {

// Characters outside Windows-1252 become '?', as the Windows conversion does.
QByteArray toAnsi(const QString& text);
QString fromAnsi(const QByteArray& bytes);

} // namespace platform
