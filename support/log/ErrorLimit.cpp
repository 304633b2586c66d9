/*
 * Counts a procedure's errors and breaks off its logging once they pass the limit; add only builds
 * the line and leaves the counting to addWithLine.
 */
#include "support/log/ErrorLimit.h"

namespace mvx {

bool ErrorLimit::add(qint32 number, const QString& description, int line)
{
    return addWithLine(number, description,
                       errorLineText(number, description) + QStringLiteral(" Line: ") + QString::number(line));
}

bool ErrorLimit::addWithLine(qint32 number, const QString& description, const QString& lineWithinLimit)
{
    // The count goes up before the test: with a limit of 10, errors 1 to 10 return true and the
    // 11th returns false.
    if (++count_ > limit_) {
        scope_.logError(number, description);
        scope_.log(QStringLiteral("Error count exceeded, forcing exit from ") + scope_.tag(), lvlError);
        scope_.dismiss();
        exceeded_ = true;
        return false;
    }
    if (!lineWithinLimit.isEmpty())
        scope_.log(lineWithinLimit, lvlError);
    return true;
}

} // namespace mvx
