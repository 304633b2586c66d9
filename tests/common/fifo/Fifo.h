#pragma once
// A FIFO put where a program expects a file, and a deadline for the code that reads it: a reader that
// opens a FIFO in the blocking way waits for a writer for ever, which must fail a test, not hang it.
#include <QString>

#include <functional>

namespace mvxtest {

// Makes a FIFO at that path (replacing nothing); false when it cannot.
bool makeFifo(const QString& path);

// Runs `call` on a thread of its own and tells whether it ended within `ms`. When it did not, the
// reader blocked on the FIFO is set free (a writer opens the FIFO and closes it again, so the reader
// sees an empty file), and the call is waited for before this returns.
bool endsWithin(int ms, const QString& fifo, const std::function<void()>& call);

} // namespace mvxtest
