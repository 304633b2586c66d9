/*
 * Lets GoogleTest print QString as quoted text and QByteArray as "0x" with hex digits.
 */
#pragma once
// Readable Qt values in failure messages.
#include <QByteArray>
#include <QString>
#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads belong in Qt's own
// namespace.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QByteArray& bytes, std::ostream* os) { *os << "0x" << bytes.toHex().toStdString(); }
QT_END_NAMESPACE
