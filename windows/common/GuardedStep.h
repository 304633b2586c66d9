#pragma once
// One step of a window procedure: a run-time error it raises is logged under the procedure's trace
// tag in the common form, and the procedure goes on with its next step. Returns whether the step
// ran through, so a later step that depends on it can be left out.
#include "platform/com/ComError.h"
#include "platform/database/DbError.h"
#include "support/common/AppError.h"
#include "support/log/Log.h"

#include <utility>

namespace mvx {

template <class Step>
bool guardedStep(const QString& strProc, Step&& step)
{
    try {
        std::forward<Step>(step)();
        return true;
    } catch (const AppError& e) {
        gLog().logError(strProc, e);
    } catch (const platform::DbError& e) {
        gLog().logError(strProc, e.number(), e.description());
    } catch (const platform::ComError& e) {
        gLog().logError(strProc, e.code(), e.description());
    }
    return false;
}

template <class Step>
bool guardedStep(const ProcScope& scope, Step&& step)
{
    return guardedStep(scope.tag(), std::forward<Step>(step));
}

} // namespace mvx
