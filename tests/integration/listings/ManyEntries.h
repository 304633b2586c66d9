#pragma once
// An OU of this test program's own holding more mail users than one page of the server holds
// (1,000), made once per program and removed with everything in it when the program ends.
#include <QString>

namespace listingtest {

inline constexpr int kManyEntries = 1050;

// The OU's DN. Its mail users are contacts "many.NNNN" with a home store and a home server, given
// name "Many" and surname "Entry NNNN"; every tenth carries a voice-mail location.
QString manyEntriesOu();

} // namespace listingtest
