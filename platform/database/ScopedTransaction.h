#pragma once
// Begins a transaction on a connection and rolls it back when it leaves scope without commit(). The
// connection needs beginTransaction(), commitTransaction() and a rollbackTransaction() that never
// throws.

namespace platform {

template <typename Connection>
class ScopedTransaction {
public:
    explicit ScopedTransaction(Connection& connection) : connection_(connection) { connection_.beginTransaction(); }
    ~ScopedTransaction()
    {
        if (!done_)
            connection_.rollbackTransaction();
    }
    ScopedTransaction(const ScopedTransaction&) = delete;
    ScopedTransaction& operator=(const ScopedTransaction&) = delete;

    // A commit that throws leaves the transaction to the destructor, which rolls it back.
    void commit()
    {
        connection_.commitTransaction();
        done_ = true;
    }

private:
    Connection& connection_;
    bool done_ = false;
};

} // namespace platform
