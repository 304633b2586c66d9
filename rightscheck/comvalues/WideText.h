#pragma once
// Null-terminated UTF-16 text helpers.
#include <cstdint>

namespace vesk {

// Converts the text and its terminator to the ANSI code page (Windows-1252) and returns the byte
// count written, terminator included. A destination size of 0 converts nothing: it gives 0 when
// a destination is present and the size needed when not. A destination too small for the whole
// text gets what fits, still terminated inside the destination, and the result is 0.
int WideToAnsi(char* destination, const char16_t* text, int destinationSize);

// Length in characters; 0 for no text.
int SafeStrLen(const char16_t* text);

} // namespace vesk
