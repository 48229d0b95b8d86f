// One SQLCipher connection, owned. A connection is used by one thread at a
// time; its statements and transactions must end before it does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "database/spine/statement.hpp"

struct sqlite3;

namespace kestrune {

class StatementCache;
class Transaction;

class Connection {
public:
    // Opens the file with the given sqlite3_open_v2 flags through the named
    // file layer (SQLite's default when null); no key is set.
    static Result<Connection> open(const std::filesystem::path& path, int flags, const char* vfs = nullptr);

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Runs a batch of statements separated by ";", discarding their rows.
    Status exec(std::string_view sql);
    // Prepares the first statement of the text afresh.
    Result<Statement> prepare(std::string_view sql);
    // Reuses the statement kept for an identical text, else prepares one; it
    // goes back to the connection's 16-entry cache when released.
    Result<Statement> prepare_cached(std::string_view sql);
    // Opens a deferred transaction ("BEGIN DEFERRED").
    Result<Transaction> transaction();

    // Frees what the connection's page cache holds unused; the connection
    // must not be in use meanwhile.
    void release_memory();
    // The validity test of a pooled connection: a trivial query answers.
    bool is_valid();
    std::int64_t changes() const;
    std::string error_message() const;
    std::size_t cached_statements() const;
    sqlite3* handle() const { return db_; }

private:
    Connection(sqlite3* db);
    void close();

    sqlite3* db_ = nullptr;
    std::unique_ptr<StatementCache> cache_;
};

}  // namespace kestrune
