/*
 * Gives checked access by offset to the elements of an array of variants held inside a variant.
 * The variant in use is reached through m_held, which points either at the deep copy in m_own or
 * at the caller's variant, and that one must then outlive the holder. Lookups go through
 * heldArray, so a caller's variant that has since changed type reads as no array.
 */
#include "rightscheck/comvalues/CVariantArray.h"

namespace vesk {

namespace {

constexpr VARTYPE arrayOfVariants = VT_ARRAY | VT_VARIANT;

const Variant& noArray()
{
    static const Variant empty;
    return empty;
}

} // namespace

CVariantArray::CVariantArray(const Variant& source)
{
    take(source);
}

CVariantArray::CVariantArray(Variant& source, Refer)
{
    if (source.vt() != arrayOfVariants || !source.array())
        throwFailure(E_INVALIDARG);
    m_held = &source;
    m_refers = true;
}

CVariantArray::CVariantArray(std::uint32_t elements)
{
    m_own = allocating([&] { return std::make_unique<Variant>(Variant::fromArray(SafeArray::vector(VT_VARIANT, elements))); });
    m_held = m_own.get();
}

// The copy owns its array even when the other only refers to its caller's.
CVariantArray::CVariantArray(const CVariantArray& other)
{
    take(other.Get());
}

CVariantArray& CVariantArray::operator=(const CVariantArray& other)
{
    if (this == &other)
        return *this;
    const Variant source = other.Get();   // the other may refer to what this one owns
    m_own.reset();
    // Cleared before take can throw, so a failed assignment leaves no array instead of a pointer
    // to the freed copy.
    m_held = nullptr;
    m_refers = false;
    take(source);
    return *this;
}

void CVariantArray::take(const Variant& source)
{
    if (source.vt() != arrayOfVariants || !source.array())
        throwFailure(E_INVALIDARG);
    m_own = allocating([&] { return std::make_unique<Variant>(source); });
    m_held = m_own.get();
    m_refers = false;
}

const SafeArray* CVariantArray::heldArray() const
{
    // A referred variant may have been changed by its owner since; look again every time.
    if (!m_held || m_held->vt() != arrayOfVariants)
        return nullptr;
    return m_held->array();
}

bool CVariantArray::IsEmpty() const
{
    const SafeArray* array = heldArray();
    return !array || array->elementCount() == 0;
}

std::uint32_t CVariantArray::GetCount() const
{
    const SafeArray* array = heldArray();
    // A 2 by 3 array counts 0 here, though IsEmpty is false for it.
    if (!array || array->dimensions() != 1)
        return 0;
    return array->bounds().front().elements;
}

Variant& CVariantArray::operator[](std::int64_t index)
{
    const SafeArray* array = heldArray();
    if (!array || array->dimensions() != 1 || index < 0 || std::uint64_t(index) >= array->variants().size())
        throwFailure(E_INVALIDARG);
    return m_held->array()->variants()[std::size_t(index)];
}

const Variant& CVariantArray::operator[](std::int64_t index) const
{
    return const_cast<CVariantArray&>(*this)[index];
}

const Variant& CVariantArray::Get() const
{
    return m_held ? *m_held : noArray();
}

} // namespace vesk
