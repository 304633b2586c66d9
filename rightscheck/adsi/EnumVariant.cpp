/*
 * Both constructors end in one function from index to element, and Next walks it with a position
 * that only moves forward.
 */
#include "rightscheck/adsi/EnumVariant.h"

namespace vesk {

CEnumVariant::CEnumVariant(std::vector<Variant> elements)
{
    auto list = std::make_shared<std::vector<Variant>>(std::move(elements));
    m_source = [list](std::size_t index, Variant& element) {
        if (index >= list->size())
            return false;
        element = (*list)[index];
        return true;
    };
}

HRESULT CEnumVariant::Next(std::uint32_t count, Variant* elements, std::uint32_t* fetched)
{
    if (count > 0 && !elements)
        return E_POINTER;
    std::uint32_t got = 0;
    // The count is tested first, so no element is made without room for it.
    while (got < count && m_source(m_next, elements[got])) {
        ++m_next;
        ++got;
    }
    if (fetched)
        *fetched = got;
    return got == count ? S_OK : S_FALSE;
}

} // namespace vesk
