#pragma once
// Splits an SQL script into its statements: ';' ends a statement, except inside quotes and inside
// the BEGIN ... END body of a CREATE TRIGGER. "--" comments are dropped.
#include <QString>
#include <QStringList>

namespace mvx {

QStringList splitSqlScript(const QString& script);

} // namespace mvx
