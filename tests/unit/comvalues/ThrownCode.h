#pragma once
#include "rightscheck/comvalues/HResult.h"

// The code a holder threw, or S_OK when the step did not throw.
template <typename Step>
vesk::HRESULT thrownCode(Step&& step)
{
    try {
        step();
    } catch (const vesk::ComFailure& failure) {
        return failure.code();
    }
    return vesk::S_OK;
}
