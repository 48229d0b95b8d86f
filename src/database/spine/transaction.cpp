/*
 * Sends BEGIN, COMMIT and ROLLBACK through the connection and keeps in open_ whether an ending is
 * still owed, which the destructor settles with a rollback.
 */
#include "database/spine/transaction.hpp"

#include <utility>

#include "database/spine/connection.hpp"

namespace kestrune {

Result<Transaction> Transaction::begin(Connection& connection) {
    if (auto begun = connection.exec("BEGIN DEFERRED"); !begun) return std::unexpected(begun.error());
    return Transaction(connection);
}

Result<Transaction> Transaction::begin_immediate(Connection& connection) {
    if (auto begun = connection.exec("BEGIN IMMEDIATE"); !begun) return std::unexpected(begun.error());
    return Transaction(connection);
}

// The source gives up its open_ flag, so its destructor does not roll back the transaction that
// now belongs here.
Transaction::Transaction(Transaction&& other) noexcept
    : connection_(other.connection_), open_(std::exchange(other.open_, false)) {}

Transaction::~Transaction() {
    if (open_) (void)rollback();
}

Status Transaction::commit() {
    if (!open_) return fail("transaction is not open");
    auto done = connection_->exec("COMMIT");
    // After a failed COMMIT the flag stays set, so the caller can commit again or the destructor
    // rolls back.
    if (done) open_ = false;
    return done;
}

Status Transaction::rollback() {
    if (!open_) return {};
    open_ = false;
    return connection_->exec("ROLLBACK");
}

}  // namespace kestrune
