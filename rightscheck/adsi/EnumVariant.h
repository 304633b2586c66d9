#pragma once
// An enumerator over a fixed list of variants, or over elements made one at a time.
#include "rightscheck/adsi/Adsi.h"

#include <functional>

namespace vesk {

class CEnumVariant final : public IEnumVARIANT {
public:
    // Gives the element at an index, or false past the last one.
    using Source = std::function<bool(std::size_t index, Variant& element)>;

    explicit CEnumVariant(std::vector<Variant> elements);
    explicit CEnumVariant(Source source) : m_source(std::move(source)) {}

    HRESULT Next(std::uint32_t count, Variant* elements, std::uint32_t* fetched) override;

private:
    Source m_source;
    std::size_t m_next = 0;
};

} // namespace vesk
