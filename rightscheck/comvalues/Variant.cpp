/*
 * Builds, copies, compares and converts tagged values, and creates the arrays they may hold. The
 * type tag m_vt says which value field counts; the factories start from an Empty variant and set
 * the tag with its field, so the other fields keep their defaults and equality can compare them
 * too. Variants and arrays nest: copying or comparing a variant goes down through the elements of
 * its array.
 */
#include "rightscheck/comvalues/Variant.h"

#include <limits>

namespace vesk {

// unique_ptr needs the complete SafeArray to destroy one, and that class is only declared where
// Variant is defined.
Variant::Variant() = default;
Variant::~Variant() = default;
Variant::Variant(Variant&& other) noexcept = default;
Variant& Variant::operator=(Variant&& other) noexcept = default;

// The object reference is shared, while the array is duplicated with its elements.
Variant::Variant(const Variant& other)
    : m_vt(other.m_vt), m_integer(other.m_integer), m_double(other.m_double), m_bstr(other.m_bstr),
      m_object(other.m_object)
{
    if (other.m_array)
        m_array = allocating([&] { return std::make_unique<SafeArray>(*other.m_array); });
}

Variant& Variant::operator=(const Variant& other)
{
    if (this != &other) {
        // Copying first leaves the target unchanged if allocation fails, and lets a variant be
        // assigned from an element of its own array.
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Variant Variant::null()
{
    Variant v;
    v.m_vt = VT_NULL;
    return v;
}

Variant Variant::fromI4(std::int32_t value)
{
    Variant v;
    v.m_vt = VT_I4;
    v.m_integer = value;
    return v;
}

Variant Variant::fromI8(std::int64_t value)
{
    Variant v;
    v.m_vt = VT_I8;
    v.m_integer = value;
    return v;
}

Variant Variant::fromBool(bool value)
{
    Variant v;
    v.m_vt = VT_BOOL;
    v.m_integer = value ? -1 : 0;
    return v;
}

Variant Variant::fromDouble(double value)
{
    Variant v;
    v.m_vt = VT_R8;
    v.m_double = value;
    return v;
}

Variant Variant::fromBstr(std::optional<QString> value)
{
    Variant v;
    v.m_vt = VT_BSTR;
    v.m_bstr = std::move(value);
    return v;
}

Variant Variant::fromObject(std::shared_ptr<IUnknown> object, VARTYPE type)
{
    Variant v;
    v.m_vt = type == VT_UNKNOWN ? VT_UNKNOWN : VT_DISPATCH;
    v.m_object = std::move(object);
    return v;
}

Variant Variant::fromArray(SafeArray array)
{
    Variant v;
    // The element type is read before the array is moved away; VT_VARIANT gives 0x200C.
    v.m_vt = VARTYPE(VT_ARRAY | array.elementType());
    v.m_array = allocating([&] { return std::make_unique<SafeArray>(std::move(array)); });
    return v;
}

Variant Variant::fromBytes(const QByteArray& bytes)
{
    SafeArray array = SafeArray::vector(VT_UI1, std::uint32_t(bytes.size()));
    array.bytes() = bytes;
    return fromArray(std::move(array));
}

std::optional<QString> Variant::toText() const
{
    switch (m_vt) {
    case VT_EMPTY:
        return QString();
    case VT_BSTR:
        return m_bstr ? *m_bstr : QString();
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
        return QString::number(m_integer);
    case VT_BOOL:   // without the alphabetic flag a Boolean becomes its number
        return QString::number(m_integer);
    case VT_R8:
        // Fifteen significant digits with a capital exponent, so 1e20 becomes 1E+20.
        return QString::number(m_double, 'g', 15).toUpper();
    default:
        return std::nullopt;   // Null, objects, arrays, error codes
    }
}

void Variant::clear()
{
    *this = Variant();
}

bool Variant::operator==(const Variant& other) const
{
    // Objects are equal only when they are the same object, and a null string differs from an
    // empty one.
    if (m_vt != other.m_vt || m_integer != other.m_integer || m_double != other.m_double || m_bstr != other.m_bstr
        || m_object != other.m_object || bool(m_array) != bool(other.m_array))
        return false;
    return !m_array || *m_array == *other.m_array;
}

SafeArray SafeArray::vector(VARTYPE elementType, std::uint32_t elements, std::int32_t lowerBound)
{
    return create(elementType, {{elements, lowerBound}});
}

SafeArray SafeArray::create(VARTYPE elementType, const std::vector<Bound>& bounds)
{
    if (elementType != VT_VARIANT && elementType != VT_UI1)
        throwFailure(DISP_E_BADVARTYPE);
    if (bounds.empty())
        throwFailure(E_INVALIDARG);
    SafeArray array;
    array.m_elementType = elementType;
    array.m_bounds = bounds;
    const std::uint64_t count = array.elementCount();
    allocating([&] {
        if (elementType == VT_VARIANT) {
            // Thrown inside allocating, so an impossible size is reported as E_OUTOFMEMORY like a
            // failed allocation.
            if (count > array.m_variants.max_size())
                throw std::bad_alloc();
            array.m_variants.resize(std::size_t(count));
        } else {
            if (count > std::uint64_t(std::numeric_limits<qsizetype>::max() / 2))
                throw std::bad_alloc();
            array.m_bytes = QByteArray(qsizetype(count), '\0');
        }
    });
    return array;
}

std::uint64_t SafeArray::elementCount() const
{
    std::uint64_t count = m_bounds.empty() ? 0 : 1;
    for (const auto& b : m_bounds) {
        // Saturates instead of wrapping: four bounds of 65536 multiply to 2^64, which would wrap
        // to 0, so the fourth step returns the maximum and create refuses it. The test for zero
        // elements avoids a division by zero.
        if (b.elements && count > std::numeric_limits<std::uint64_t>::max() / b.elements)
            return std::numeric_limits<std::uint64_t>::max();
        count *= b.elements;
    }
    return count;
}

} // namespace vesk
