#pragma once
// Readable QString values in failure messages; every test file of this folder includes it.
#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
