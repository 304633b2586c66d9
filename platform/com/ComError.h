#pragma once
// A failed component call: an HRESULT-style code (negative) and its description. Component members
// raise it; the caller catches it as a run-time error.
#include <QString>
#include <QtGlobal>
#include <exception>

namespace platform {

namespace comcode {
constexpr qint32 Unexpected = qint32(0x8000FFFFu);          // "Catastrophic failure"
constexpr qint32 NotImplemented = qint32(0x80004001u);
constexpr qint32 NoInterface = qint32(0x80004002u);
constexpr qint32 Pointer = qint32(0x80004003u);
constexpr qint32 Fail = qint32(0x80004005u);
constexpr qint32 InvalidArg = qint32(0x80070057u);
constexpr qint32 ClassNotRegistered = qint32(0x80040154u);  // REGDB_E_CLASSNOTREG
constexpr qint32 InvalidClassString = qint32(0x800401F3u);  // CO_E_CLASSSTRING
} // namespace comcode

// The fixed text of a code above; "Unspecified error" for any other.
QString comCodeText(qint32 code);

class ComError : public std::exception {
public:
    ComError(qint32 code, QString description) : code_(code), description_(std::move(description)) {}
    explicit ComError(qint32 code) : ComError(code, comCodeText(code)) {}

    qint32 code() const { return code_; }
    const QString& description() const { return description_; }
    const char* what() const noexcept override { return "platform::ComError"; }

private:
    qint32 code_;
    QString description_;
};

} // namespace platform
