#pragma once
// 32-bit result codes, negative for failure, and the exception the value holders throw.
#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>

namespace vesk {

using HRESULT = std::int32_t;

constexpr HRESULT hresult(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = hresult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = hresult(0x80004002u);
constexpr HRESULT E_POINTER = hresult(0x80004003u);
constexpr HRESULT E_FAIL = hresult(0x80004005u);
constexpr HRESULT E_UNEXPECTED = hresult(0x8000FFFFu);
constexpr HRESULT E_INVALIDARG = hresult(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = hresult(0x8007000Eu);
constexpr HRESULT DISP_E_TYPEMISMATCH = hresult(0x80020005u);
constexpr HRESULT DISP_E_BADVARTYPE = hresult(0x80020008u);
constexpr HRESULT DISP_E_BADINDEX = hresult(0x8002000Bu);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// A holder's failure: allocation or a bad argument, carrying its result code.
class ComFailure : public std::exception {
public:
    explicit ComFailure(HRESULT code) : m_code(code) {}
    HRESULT code() const { return m_code; }
    const char* what() const noexcept override { return "COM value holder failure"; }

private:
    HRESULT m_code;
};

[[noreturn]] inline void throwFailure(HRESULT code) { throw ComFailure(code); }

// Runs an allocating step; running out of memory becomes E_OUTOFMEMORY.
template <typename Step>
decltype(auto) allocating(Step&& step)
{
    try {
        return step();
    } catch (const std::bad_alloc&) {
        throwFailure(E_OUTOFMEMORY);
    } catch (const std::length_error&) {
        throwFailure(E_OUTOFMEMORY);
    }
}

} // namespace vesk
