/*
 * Owns one SQLite handle together with a cache of its prepared statements. open makes the handle,
 * and moves pass handle and cache on together, so one object at a time closes them. prepare gives
 * a statement of its own, while prepare_cached first looks for a kept one and ties the statement
 * to the cache. Failures come back as text taken from the handle.
 */
#include "database/spine/connection.hpp"

#include <utility>

#include "database/spine/sqlcipher.hpp"
#include "database/spine/sqlite_fault_text.hpp"
#include "database/spine/statement_cache.hpp"
#include "database/spine/transaction.hpp"

namespace kestrune {

Result<Connection> Connection::open(const std::filesystem::path& path, int flags, const char* vfs) {
    sqlite3* db = nullptr;
    std::u8string name = path.u8string();  // SQLite takes UTF-8 names on every system
    int rc = sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &db, flags, vfs);
    // SQLite can hand back a handle even when opening fails. Its message must be read before it is
    // closed; without a handle the text comes from the code alone, and closing null does nothing.
    if (rc != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return fail(std::move(message));
    }
    sqlite3_extended_result_codes(db, 1);
    return Connection(db);
}

// The cache is on the heap so that its address, which cached statements are given, stays the same
// when the connection is moved.
Connection::Connection(sqlite3* db) : db_(db), cache_(std::make_unique<StatementCache>()) {}

// The source is left with no handle and no cache, so its destructor has nothing to close.
Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), cache_(std::move(other.cache_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        // What this object held is closed first, or its handle would leak.
        close();
        db_ = std::exchange(other.db_, nullptr);
        cache_ = std::move(other.cache_);
    }
    return *this;
}

Connection::~Connection() { close(); }

void Connection::close() {
    cache_.reset();  // finalises the kept statements first
    if (db_) sqlite3_close_v2(std::exchange(db_, nullptr));
}

Status Connection::exec(std::string_view sql) {
    // sqlite3_exec needs a terminating zero, which a string_view does not promise.
    std::string text(sql);
    char* error = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = connection_error_text(db_);
        // SQLite allocated this text, so it must be freed here even though the message comes from
        // the handle.
        sqlite3_free(error);
        return fail(std::move(message));
    }
    return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
        return fail(connection_error_text(db_));
    // Blank text or a lone comment compiles without error but yields no statement.
    if (!stmt) return fail("statement is empty");
    return Statement(db_, stmt, std::string(sql), nullptr);
}

Result<Statement> Connection::prepare_cached(std::string_view sql) {
    if (sqlite3_stmt* kept = cache_->take(sql)) return Statement(db_, kept, std::string(sql), cache_.get());
    sqlite3_stmt* stmt = nullptr;
    // The flag tells SQLite that the statement will be kept for long, so it spares the small fast
    // memory meant for brief use.
    if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           nullptr) != SQLITE_OK)
        return fail(connection_error_text(db_));
    if (!stmt) return fail("statement is empty");
    return Statement(db_, stmt, std::string(sql), cache_.get());
}

Result<Transaction> Connection::transaction() { return Transaction::begin(*this); }

void Connection::release_memory() { sqlite3_db_release_memory(db_); }

bool Connection::is_valid() {
    // The handle is tested first, so a connection that was moved from counts as not valid.
    return db_ && sqlite3_exec(db_, "SELECT 1", nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

// SQLite keeps only the latest call's error, so read this before using the handle again.
std::string Connection::error_message() const { return sqlite3_errmsg(db_); }

// A connection that was moved from has no cache and counts 0.
std::size_t Connection::cached_statements() const { return cache_ ? cache_->size() : 0; }

}  // namespace kestrune
