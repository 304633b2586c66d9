#pragma once
// The error limit of a procedure that logs each failure and goes on with its next step: it leaves
// once more errors than the limit came in. The error that passes the limit is logged in the short
// form "Err.Number = n Err.Description = d", then "Error count exceeded, forcing exit from <tag>";
// the scope is dismissed, so the procedure, which leaves at once, writes no exit line.
#include "support/common/AppError.h"
#include "support/log/Log.h"

#include <QString>

namespace mvx {

class ErrorLimit {
public:
    static constexpr int kDefaultLimit = 10;

    explicit ErrorLimit(ProcScope& scope, int limit = kDefaultLimit) : scope_(scope), limit_(limit) {}
    ErrorLimit(const ErrorLimit&) = delete;
    ErrorLimit& operator=(const ErrorLimit&) = delete;

    // Counts one error; within the limit it is logged with its line,
    // "Err.Number = n Err.Description = d Line: l". False once the limit is passed.
    bool add(qint32 number, const QString& description, int line);
    bool add(const AppError& e, int line) { return add(e.number(), e.description(), line); }
    // The same with the caller's own line for an error within the limit; an empty one logs nothing.
    bool addWithLine(qint32 number, const QString& description, const QString& lineWithinLimit);

    bool exceeded() const { return exceeded_; }

private:
    ProcScope& scope_;
    int limit_;
    int count_ = 0;
    bool exceeded_ = false;
};

} // namespace mvx
