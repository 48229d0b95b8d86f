/*
 * Wraps one prepared SQLite statement from binding through stepping to reading columns, and gives
 * its handle back at the end. Binding calls share one check that turns a bad result code into a
 * failed Status. Stepping yields rows until done, and the column readers apply to the row the last
 * step produced. A handle has one owner at a time: moving empties the source, and giving up a
 * handle either returns it to the cache or finalises it.
 */
#include "database/spine/statement.hpp"

#include <limits>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json_text.hpp"
#include "database/spine/sqlcipher.hpp"
#include "database/spine/sqlite_fault_text.hpp"
#include "database/spine/statement_cache.hpp"

namespace kestrune {

Statement::Statement(sqlite3* db, sqlite3_stmt* stmt, std::string sql, StatementCache* cache)
    : db_(db), stmt_(stmt), sql_(std::move(sql)), cache_(cache) {}

// The source is left with a null handle, so its destructor returns early and the handle is neither
// cached nor finalised twice.
Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      stmt_(std::exchange(other.stmt_, nullptr)),
      sql_(std::move(other.sql_)),
      cache_(std::exchange(other.cache_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // The handle held so far goes back first, or it would leak when overwritten. The
        // self-assignment test matters here: without it the statement would release the handle it
        // is about to keep.
        release();
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
        sql_ = std::move(other.sql_);
        cache_ = std::exchange(other.cache_, nullptr);
    }
    return *this;
}

Statement::~Statement() { release(); }

void Statement::release() {
    if (!stmt_) return;
    if (cache_) {
        // A statement left in mid-run would keep its read transaction open while it lies in the
        // cache. Reset leaves bindings in place, so they are cleared separately: the next user
        // starts with every parameter NULL, and large bound values are freed.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        // The text moves along as the cache key. The cache may finalise the statement during this
        // call, so the handle must not be used after it.
        cache_->put(std::move(sql_), stmt_);
    } else {
        sqlite3_finalize(stmt_);
    }
    stmt_ = nullptr;
}

Status Statement::check_bind(int rc) const {
    if (rc == SQLITE_OK) return {};
    return fail(sqlite3_errmsg(db_));
}

Status Statement::bind_null(int index) { return check_bind(sqlite3_bind_null(stmt_, index)); }

Status Statement::bind_int64(int index, std::int64_t value) {
    return check_bind(sqlite3_bind_int64(stmt_, index, value));
}

Status Statement::bind_double(int index, double value) {
    return check_bind(sqlite3_bind_double(stmt_, index, value));
}

Status Statement::bind_text(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns, so the caller's text
    // need not live until the step. The JSON text that bind_json builds for an array is a
    // temporary and relies on this.
    return check_bind(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                                          SQLITE_UTF8));
}

Status Statement::bind_blob(int index, std::span<const std::uint8_t> value) {
    // A null pointer would bind NULL, so an empty blob gets a valid one.
    static const std::uint8_t empty = 0;
    const void* data = value.empty() ? &empty : value.data();
    return check_bind(sqlite3_bind_blob64(stmt_, index, data, value.size(), SQLITE_TRANSIENT));
}

Status Statement::bind_value(int index, const SqlValue& value) {
    struct Binder {
        Statement& self;
        int index;
        Status operator()(std::nullptr_t) { return self.bind_null(index); }
        Status operator()(std::int64_t v) { return self.bind_int64(index, v); }
        Status operator()(double v) { return self.bind_double(index, v); }
        Status operator()(const std::string& v) { return self.bind_text(index, v); }
        Status operator()(const Bytes& v) { return self.bind_blob(index, v); }
    };
    // The visitor picks the overload by the type the variant holds, so the integer 1 and the
    // double 1.0 are bound with different storage classes.
    return std::visit(Binder{*this, index}, value);
}

Status Statement::bind_json(int index, const nlohmann::json& value) {
    using Kind = nlohmann::json::value_t;
    switch (value.type()) {
        case Kind::null:
        case Kind::discarded:
            return bind_null(index);
        case Kind::boolean:
            return bind_int64(index, value.get<bool>() ? 1 : 0);
        case Kind::number_integer:
            return bind_int64(index, value.get<std::int64_t>());
        case Kind::number_unsigned: {
            auto v = value.get<std::uint64_t>();
            // 9223372036854775807 still fits and is bound as an integer. One more would turn
            // negative in the cast, so it is bound as a real, which may lose its lowest digits.
            if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return bind_int64(index, static_cast<std::int64_t>(v));
            return bind_double(index, static_cast<double>(v));
        }
        case Kind::number_float:
            return bind_double(index, value.get<double>());
        case Kind::string:
            return bind_text(index, value.get_ref<const std::string&>());
        case Kind::binary:
            return bind_blob(index, value.get_binary());
        case Kind::array:
        case Kind::object:
            return bind_text(index, json_text(value));
    }
    return bind_null(index);
}

int Statement::parameter_count() const { return sqlite3_bind_parameter_count(stmt_); }

Result<bool> Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The message is copied before the reset, since that is another call on the same connection
    // and may replace the error.
    std::string message = connection_error_text(db_);
    sqlite3_reset(stmt_);
    return fail(std::move(message));
}

Result<std::int64_t> Statement::execute() {
    // Rows the statement returns are stepped over unread. A failing step has already reset the
    // statement, so the early return needs no reset of its own.
    for (;;) {
        auto row = step();
        if (!row) return std::unexpected(row.error());
        if (!*row) break;
    }
    // SQLite sets this count for INSERT, UPDATE and DELETE only. After another kind of statement
    // it is still the count of an earlier one on the connection.
    std::int64_t changed = sqlite3_changes64(db_);
    sqlite3_reset(stmt_);
    return changed;
}

void Statement::reset() { sqlite3_reset(stmt_); }

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string Statement::column_name(int index) const {
    const char* name = sqlite3_column_name(stmt_, index);
    // SQLite gives null for an index out of range or when memory runs out, and a std::string must
    // not be built from null.
    return name ? name : "";
}

ColumnType Statement::column_type(int index) const {
    switch (sqlite3_column_type(stmt_, index)) {
        case SQLITE_INTEGER: return ColumnType::Integer;
        case SQLITE_FLOAT: return ColumnType::Real;
        case SQLITE_TEXT: return ColumnType::Text;
        case SQLITE_BLOB: return ColumnType::Blob;
        default: return ColumnType::Null;
    }
}

std::int64_t Statement::column_int64(int index) const { return sqlite3_column_int64(stmt_, index); }

std::size_t Statement::column_bytes(int index) const {
    return static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index));
}

double Statement::column_double(int index) const { return sqlite3_column_double(stmt_, index); }

std::string Statement::column_text(int index) const {
    // Asking for the text comes first because it may convert the value, a number for instance, and
    // the byte count must be that of the converted text. Taking the length from SQLite also keeps
    // text after an embedded zero byte.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    if (!text) return {};
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

Bytes Statement::column_blob(int index) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, index));
    // SQLite returns null for a blob of length zero as well as for NULL, so both come back empty;
    // column_type tells them apart.
    if (!data) return {};
    return Bytes(data, data + sqlite3_column_bytes(stmt_, index));
}

Result<std::string> Statement::read_text(int index) const {
    ColumnType type = column_type(index);
    if (type != ColumnType::Text)
        return fail(fmt::format("Invalid column type {} at index: {}, name: {}", column_type_name(type),
                                index, column_name(index)));
    return column_text(index);
}

std::string_view column_type_name(ColumnType type) {
    switch (type) {
        case ColumnType::Null: return "Null";
        case ColumnType::Integer: return "Integer";
        case ColumnType::Real: return "Real";
        case ColumnType::Text: return "Text";
        case ColumnType::Blob: return "Blob";
    }
    return "Null";
}

}  // namespace kestrune
