#pragma once
// One reference to a component interface, or none. Asking the referenced object for another
// interface is a checked cast: objects answer the interfaces their class derives from.
#include "rightscheck/comvalues/HResult.h"
#include "rightscheck/comvalues/Variant.h"

#include <memory>
#include <utility>

namespace vesk {

template <typename T>
class CInterfacePtr {
public:
    CInterfacePtr() = default;
    CInterfacePtr(std::shared_ptr<T> pointer) : m_pointer(std::move(pointer)) {}

    // Drops the held reference and takes one to the new pointer.
    void Assign(std::shared_ptr<T> pointer) { m_pointer = std::move(pointer); }
    void Release() { m_pointer.reset(); }

    T* get() const { return m_pointer.get(); }
    const std::shared_ptr<T>& shared() const { return m_pointer; }
    explicit operator bool() const { return bool(m_pointer); }

    // Calling through no pointer is refused rather than undefined.
    T* operator->() const
    {
        if (!m_pointer)
            throwFailure(E_POINTER);
        return m_pointer.get();
    }

    // E_POINTER without an object, E_NOINTERFACE when it does not answer as U; `out` holds none then.
    template <typename U>
    HRESULT QueryInterface(CInterfacePtr<U>& out) const
    {
        out.Release();
        if (!m_pointer)
            return E_POINTER;
        auto answer = std::dynamic_pointer_cast<U>(m_pointer);
        if (!answer)
            return E_NOINTERFACE;
        out.Assign(std::move(answer));
        return S_OK;
    }

private:
    std::shared_ptr<T> m_pointer;
};

// Asks the object a variant holds for an interface; DISP_E_TYPEMISMATCH when it holds no object.
template <typename U>
HRESULT QueryInterface(const Variant& value, CInterfacePtr<U>& out)
{
    out.Release();
    if (!value.isObject())
        return DISP_E_TYPEMISMATCH;
    return CInterfacePtr<IUnknown>(value.object()).QueryInterface(out);
}

} // namespace vesk
