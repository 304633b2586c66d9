#pragma once
// One variant, cleared when the holder goes.
#include "rightscheck/comvalues/Variant.h"

namespace vesk {

class CVariant {
public:
    CVariant() = default;
    explicit CVariant(Variant value) : m_value(std::move(value)) {}

    Variant& Get() { return m_value; }
    const Variant& Get() const { return m_value; }
    VARTYPE vt() const { return m_value.vt(); }

    // For a call that fills the variant: the old value is cleared first.
    Variant* Out()
    {
        m_value.clear();
        return &m_value;
    }

    void Clear() { m_value.clear(); }

private:
    Variant m_value;
};

} // namespace vesk
