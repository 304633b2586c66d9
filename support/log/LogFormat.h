#pragma once
// The text forms of numbers, dates and values in the run log.
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

namespace mvx::logformat {

// General date-and-time text, in the US regional form "M/d/yyyy h:mm:ss AM" (the form the server's
// administrators are used to).
QString generalDateTime(const QDateTime& when);
// A single-precision number in its shortest general form: up to seven significant digits, no trailing zeros.
QString shortestSingle(float value);
// At least one digit before the point and one to six after it: 14.0, 0.015625.
QString elapsedSeconds(double seconds);
// Bytes in millions with at most one decimal and the point always written: 12., 12.3, 0.
QString millionsOneDecimal(quint64 bytes);
// Bytes in millions, whole, with "," between thousands; empty when it rounds to 0.
QString millionsGrouped(quint64 bytes);
// A value as the dumps write it; empty for a null value, none for a value that has no text form.
std::optional<QString> valueText(const QVariant& value);

} // namespace mvx::logformat
