#pragma once
// Movarex's own English texts (US English), ids 1000 to 1109. Language libraries carry translated
// tables with the same ids; these texts serve whenever a library lacks one.
#include <QString>
#include <optional>

namespace mvx {

constexpr int firstTextId = 1000;
constexpr int lastTextId = 1109;

// The English text with this id; nullopt for an id outside the table.
std::optional<QString> englishText(int id);

} // namespace mvx
