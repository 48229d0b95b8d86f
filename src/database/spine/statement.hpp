// A prepared statement of one connection. Parameters are numbered from 1,
// result columns from 0. A statement must go before its connection does.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"
#include "database/spine/sql_value.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace kestrune {

class StatementCache;

class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // Finalises the statement, or hands it back to the cache it came from.
    ~Statement();

    Status bind_null(int index);
    Status bind_int64(int index, std::int64_t value);
    Status bind_double(int index, double value);
    Status bind_text(int index, std::string_view value);
    Status bind_blob(int index, std::span<const std::uint8_t> value);
    Status bind_value(int index, const SqlValue& value);
    // null → NULL; true/false → 1/0; a number that fits a signed 64-bit
    // integer → integer; any other number → real; a string → text; an array
    // or object → its compact JSON text with keys in ascending order.
    Status bind_json(int index, const nlohmann::json& value);
    int parameter_count() const;

    // Steps once: true when a result row is ready, false when done.
    Result<bool> step();
    // Steps to the end and returns the number of rows changed.
    Result<std::int64_t> execute();
    // Makes the statement ready to run again; bindings stay.
    void reset();

    int column_count() const;
    std::string column_name(int index) const;
    ColumnType column_type(int index) const;
    std::int64_t column_int64(int index) const;
    double column_double(int index) const;
    std::string column_text(int index) const;  // with SQLite's own conversion
    Bytes column_blob(int index) const;
    // The size in bytes of a text or blob value as stored.
    std::size_t column_bytes(int index) const;
    // The value as text when it is stored as text; any other type fails with
    // "Invalid column type {type} at index: {index}, name: {name}".
    Result<std::string> read_text(int index) const;

    const std::string& sql() const { return sql_; }
    sqlite3_stmt* handle() const { return stmt_; }

private:
    friend class Connection;
    Statement(sqlite3* db, sqlite3_stmt* stmt, std::string sql, StatementCache* cache);
    Status check_bind(int rc) const;
    void release();

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    std::string sql_;
    StatementCache* cache_ = nullptr;  // null for a statement prepared afresh
};

std::string_view column_type_name(ColumnType type);

}  // namespace kestrune
