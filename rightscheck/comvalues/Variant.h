#pragma once
// The COM variant, held as plain values: Empty, Null, numbers, strings (a null string is its own
// state), object references and safe arrays. Copies are deep, as VariantCopy makes them.
#include "rightscheck/comvalues/HResult.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vesk {

using VARTYPE = std::uint16_t;

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_R8 = 5;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_DISPATCH = 9;
constexpr VARTYPE VT_ERROR = 10;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_VARIANT = 12;
constexpr VARTYPE VT_UNKNOWN = 13;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_I8 = 20;
constexpr VARTYPE VT_ARRAY = 0x2000;

// Base of every component interface. Interfaces derive from it virtually, so one object can
// answer several of them and a reference to it can be asked for another (CInterfacePtr).
class IUnknown {
public:
    virtual ~IUnknown() = default;
};

class SafeArray;

class Variant {
public:
    Variant();   // Empty
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();

    static Variant null();
    static Variant fromI4(std::int32_t value);
    static Variant fromI8(std::int64_t value);
    static Variant fromBool(bool value);
    static Variant fromDouble(double value);
    // A string; no value is the null string (still of type VT_BSTR).
    static Variant fromBstr(std::optional<QString> value);
    static Variant fromString(const QString& value) { return fromBstr(value); }
    static Variant fromObject(std::shared_ptr<IUnknown> object, VARTYPE type = VT_DISPATCH);
    static Variant fromArray(SafeArray array);
    // An octet string (VT_ARRAY | VT_UI1), as binary directory attributes arrive.
    static Variant fromBytes(const QByteArray& bytes);

    VARTYPE vt() const { return m_vt; }
    bool isEmpty() const { return m_vt == VT_EMPTY; }
    bool isNull() const { return m_vt == VT_NULL; }
    bool isArray() const { return m_vt & VT_ARRAY; }
    bool isObject() const { return m_vt == VT_DISPATCH || m_vt == VT_UNKNOWN; }

    std::int64_t integer() const { return m_integer; }   // I2, I4, I8, UI1, ERROR; BOOL as -1 or 0
    bool boolValue() const { return m_integer != 0; }
    double doubleValue() const { return m_double; }
    const std::optional<QString>& bstr() const { return m_bstr; }
    const std::shared_ptr<IUnknown>& object() const { return m_object; }
    SafeArray* array() { return m_array.get(); }
    const SafeArray* array() const { return m_array.get(); }

    // VariantChangeType to VT_BSTR: no value when the type cannot become text.
    std::optional<QString> toText() const;

    void clear();

    bool operator==(const Variant& other) const;

private:
    VARTYPE m_vt = VT_EMPTY;
    std::int64_t m_integer = 0;
    double m_double = 0;
    std::optional<QString> m_bstr;
    std::shared_ptr<IUnknown> m_object;
    std::unique_ptr<SafeArray> m_array;
};

class SafeArray {
public:
    struct Bound {
        std::uint32_t elements = 0;
        std::int32_t lowerBound = 0;
        bool operator==(const Bound& other) const = default;
    };

    // One dimension. Only VARIANT and byte elements are held. Throws E_OUTOFMEMORY or E_INVALIDARG.
    static SafeArray vector(VARTYPE elementType, std::uint32_t elements, std::int32_t lowerBound = 0);
    static SafeArray create(VARTYPE elementType, const std::vector<Bound>& bounds);

    VARTYPE elementType() const { return m_elementType; }
    int dimensions() const { return int(m_bounds.size()); }
    const std::vector<Bound>& bounds() const { return m_bounds; }
    std::uint64_t elementCount() const;

    // The elements in storage order, for VT_VARIANT and VT_UI1 arrays respectively.
    std::vector<Variant>& variants() { return m_variants; }
    const std::vector<Variant>& variants() const { return m_variants; }
    QByteArray& bytes() { return m_bytes; }
    const QByteArray& bytes() const { return m_bytes; }

    bool operator==(const SafeArray& other) const = default;

private:
    VARTYPE m_elementType = VT_VARIANT;
    std::vector<Bound> m_bounds;
    std::vector<Variant> m_variants;
    QByteArray m_bytes;
};

} // namespace vesk
