#pragma once
// A one-dimensional safe array of variants inside a variant (VT_ARRAY | VT_VARIANT), either the
// holder's own copy or the caller's variant used in place.
#include "rightscheck/comvalues/Variant.h"

#include <cstdint>
#include <memory>

namespace vesk {

class CVariantArray {
public:
    struct Refer {};
    static constexpr Refer refer{};

    // Copies the source, which must hold an array of variants (E_INVALIDARG otherwise).
    explicit CVariantArray(const Variant& source);
    // Uses the caller's variant in place and never frees it. It too must hold an array of variants.
    CVariantArray(Variant& source, Refer);
    // A new array of that many Empty elements, lower bound 0.
    explicit CVariantArray(std::uint32_t elements);

    CVariantArray(const CVariantArray& other);
    // Drops the current content, then copies the other's array (E_INVALIDARG when it has none; the
    // holder then has none either). Afterwards the holder owns its copy.
    CVariantArray& operator=(const CVariantArray& other);

    // No array, or one without elements.
    bool IsEmpty() const;
    std::uint32_t GetCount() const;
    // The element at that offset from the first; E_INVALIDARG unless the array has one dimension
    // and the index lies within it.
    Variant& operator[](std::int64_t index);
    const Variant& operator[](std::int64_t index) const;

    // The variant that holds the array (Empty when the holder has none).
    const Variant& Get() const;
    bool RefersToCaller() const { return m_refers; }

private:
    void take(const Variant& source);
    const SafeArray* heldArray() const;

    std::unique_ptr<Variant> m_own;
    Variant* m_held = nullptr;
    bool m_refers = false;
};

} // namespace vesk
