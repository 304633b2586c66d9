/*
 * Turns numbers, dates and variants into log text that does not follow the user's locale.
 * valueText chooses a form by the variant's type and hands date-times and floats to the functions
 * above it. Nothing here keeps state, so calls can come in any order.
 */
#include "support/log/LogFormat.h"

#include <QLocale>
#include <cmath>

namespace mvx::logformat {

QString generalDateTime(const QDateTime& when)
{
    return QLocale::c().toString(when, QStringLiteral("M/d/yyyy h:mm:ss AP"));
}

QString shortestSingle(float value)
{
    // Seven digits hide the noise of widening to double: 0.1f becomes 0.1, not 0.10000000149.
    return QString::number(double(value), 'g', 7);
}

QString elapsedSeconds(double seconds)
{
    QString text = QString::number(seconds, 'f', 6);
    // Stopping at ".0" keeps one decimal: 14.000000 ends as 14.0.
    while (text.endsWith(QLatin1Char('0')) && !text.endsWith(QLatin1String(".0")))
        text.chop(1);
    // A tiny negative such as -0.0000001 rounds to -0.000000 and is trimmed to -0.0; the sign is
    // dropped here.
    if (text == QLatin1String("-0.0"))
        text = QStringLiteral("0.0");
    return text;
}

QString millionsOneDecimal(quint64 bytes)
{
    // Rounding to tenths before the split lets a carry reach the whole part: 11,960,000 bytes give
    // 120 tenths and so "12.", while 12,345,678 give 123 and "12.3".
    const double tenths = std::round(double(bytes) / 100'000.0);
    const quint64 whole = quint64(tenths) / 10;
    const quint64 fraction = quint64(tenths) % 10;
    QString text = QString::number(whole) + QLatin1Char('.');
    if (fraction != 0)
        text += QString::number(fraction);
    return text;
}

QString millionsGrouped(quint64 bytes)
{
    const quint64 millions = quint64(std::round(double(bytes) / 1'000'000.0));
    if (millions == 0)
        return {};
    QString digits = QString::number(millions);
    // Commas go in from the right, and at > 0 prevents a leading one: 1235 becomes 1,235 and 999
    // stays as it is.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

std::optional<QString> valueText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime:
        return generalDateTime(value.toDateTime());
    case QMetaType::QDate:
        return QLocale::c().toString(value.toDate(), QStringLiteral("M/d/yyyy"));
    case QMetaType::QTime:
        return QLocale::c().toString(value.toTime(), QStringLiteral("h:mm:ss AP"));
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::Float:
        return shortestSingle(value.toFloat());
    case QMetaType::QByteArray:
        return QString::fromLatin1(value.toByteArray().toHex().toUpper());
    // Containers are refused before the canConvert test, because a one-item QStringList would
    // otherwise pass as plain text.
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QStringList:
        return std::nullopt;
    default:
        break;
    }
    if (!value.canConvert<QString>())
        return std::nullopt;
    return value.toString();
}

} // namespace mvx::logformat
