#pragma once
// The files that the Windows programs read and write as "ANSI" text are Windows-1252 here.
#include <QByteArray>
#include <QString>

namespace platform {

// Each character that Windows-1252 cannot hold becomes one '?' (a surrogate pair is one character);
// every other character, line ends included, becomes its own byte.
QByteArray toAnsi(const QString& text);
// Every byte reads as one character, so a text read in writes back unchanged.
QString fromAnsi(const QByteArray& bytes);

} // namespace platform
