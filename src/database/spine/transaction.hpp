// A transaction on one connection; rolled back unless committed.
#pragma once

#include "core/result.hpp"

namespace kestrune {

class Connection;

class Transaction {
public:
    // "BEGIN DEFERRED" on the connection.
    static Result<Transaction> begin(Connection& connection);
    // "BEGIN IMMEDIATE": the write lock at once (waiting as the busy time-out
    // allows), so what the transaction reads stays true until it writes.
    static Result<Transaction> begin_immediate(Connection& connection);

    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    Status commit();
    Status rollback();
    Connection& connection() { return *connection_; }

private:
    explicit Transaction(Connection& connection) : connection_(&connection) {}
    Connection* connection_;
    bool open_ = true;
};

}  // namespace kestrune
