/*
 * Stores and reads user preferences, bounds the size of the whole store and copes with stored
 * values that are not text. Both load functions read values through readable_value, so a single
 * lookup and the full list treat an odd value alike. A save checks the key and value alone first,
 * then measures the store and writes within one immediate transaction, which it commits last.
 */
#include "database/preferences/preferences.hpp"

#include <optional>

#include <fmt/format.h>

#include "core/json_text.hpp"
#include "core/utf16.hpp"
#include "database/spine/pool_registry.hpp"
#include "core/print_line.hpp"
#include "database/spine/transaction.hpp"
#include "database/spine/upsert.hpp"

namespace kestrune {

namespace {

// Callers declare the connection before their statement, so the statement is destroyed first and
// the connection goes back afterwards. Keep that order.
Result<PooledConnection> preferences_connection() {
    auto pool = get_pool("user_preferences");
    if (!pool) return std::unexpected(pool.error());
    auto connection = (*pool)->get(ConnectionUse::Command);
    if (!connection) return fail("Failed to get prefs connection: " + connection.error().message);
    return connection;
}

// A stored key or value as text, as well as it can be read: a number as its
// text, a blob when its bytes are UTF-8; nothing for NULL or other bytes.
std::optional<std::string> readable_text(const Statement& statement, int index) {
    switch (statement.column_type(index)) {
        case ColumnType::Null:
            return std::nullopt;
        case ColumnType::Blob: {
            std::string bytes = statement.column_text(index);
            // Bytes that sanitising leaves unchanged were UTF-8 already. A blob holding the byte
            // 0xFF would be changed and so counts as unreadable.
            if (sanitize_utf8(bytes) != bytes) return std::nullopt;
            return bytes;
        }
        default:
            // Text comes back as stored, and SQLite turns a number into text: the integer 42 reads
            // as "42".
            return statement.column_text(index);
    }
}

// The value in column `index`, read as above; a value that is not text is
// named with its key, as this system never writes one.
std::optional<std::string> readable_value(const Statement& statement, int index, std::string_view key) {
    // Taken before the value is read as text, since SQLite leaves a column's type undefined after
    // a conversion.
    const ColumnType type = statement.column_type(index);
    std::optional<std::string> value = readable_text(statement, index);
    if (type == ColumnType::Text) return value;
    // Written as JSON text, so that the message shows where the key begins and ends.
    const std::string name = json_text(nlohmann::json(key));
    if (value)
        print_line(stderr, fmt::format("[DB-INTERNAL] Preference {} holds {}: read as text", name,
                                       column_type_name(type)));
    else
        print_line(stderr, fmt::format("[DB-INTERNAL] Preference {} holds no {} ({}): passed over", name,
                                       type == ColumnType::Null ? "value" : "text", column_type_name(type)));
    return value;
}

// The bytes of every key and value together, and of this key's own pair.
struct StoreSize {
    std::size_t total = 0;
    std::size_t of_key = 0;
};

// octet_length counts bytes, as the bounds do. The inner coalesce lets a NULL value count 0 while
// its key still counts; the outer one turns the NULL sum of an empty table into 0. With the rows a
// = "xyz" and b = NULL, the key a gives a total of 5 and 4 of its own.
Result<StoreSize> store_size(Connection& connection, std::string_view key) {
    auto statement = connection.prepare(
        "SELECT coalesce(sum(octet_length(key) + coalesce(octet_length(value), 0)), 0), "
        "coalesce(sum(CASE WHEN key = ?1 THEN octet_length(key) + coalesce(octet_length(value), 0) END), 0) "
        "FROM user_preferences");
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind_text(1, key); !bound) return std::unexpected(bound.error());
    auto row = statement->step();
    // Only errors are tested: an aggregate without GROUP BY returns exactly one row, even for an
    // empty table.
    if (!row) return std::unexpected(row.error());
    return StoreSize{static_cast<std::size_t>(statement->column_int64(0)),
                     static_cast<std::size_t>(statement->column_int64(1))};
}

}  // namespace

Result<std::string> load_user_preference(std::string_view key) {
    auto connection = preferences_connection();
    if (!connection) return std::unexpected(connection.error());
    auto statement = (*connection)->prepare("SELECT value FROM user_preferences WHERE key = ?");
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind_text(1, key); !bound) return std::unexpected(bound.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::string();
    // NULL and bytes that are not text end as the empty text too, just like a missing row.
    return readable_value(*statement, 0, key).value_or(std::string());
}

Status save_user_preference(std::string_view key, std::string_view value) {
    // Both size tests come before a connection is borrowed and the write transaction begins, so an
    // oversized save holds up no other writer.
    if (key.size() > kLongestPreferenceKey)
        return fail(fmt::format("preference key is longer than {} bytes", kLongestPreferenceKey));
    if (value.size() > kLargestPreferenceValue)
        return fail(fmt::format("preference value is larger than {} MiB", kLargestPreferenceValue >> 20));
    auto connection = preferences_connection();
    if (!connection) return std::unexpected(connection.error());
    // The size read and the write are one step for every writer.
    auto transaction = Transaction::begin_immediate(**connection);
    if (!transaction) return std::unexpected(transaction.error());
    // Its failure reads as the write's, which it is part of.
    auto size = store_size(**connection, key);
    if (!size) return fail("Failed to upsert row into 'user_preferences'", size.error());
    // The key's old pair is taken off because the save replaces it: a total of 100 with an old
    // pair of 30, a key of 5 and a value of 45 gives 120. The subtraction cannot go below zero, as
    // the old pair is part of the total.
    const std::size_t after = size->total - size->of_key + key.size() + value.size();
    // The second test lets a store already over the bound be mended step by step: from 20 MiB a
    // save that leaves 19 passes and one that leaves 21 is refused.
    if (after > kLargestPreferenceStore && after > size->total)
        return fail(fmt::format("preference store would be larger than {} MiB", kLargestPreferenceStore >> 20));
    auto written = upsert_row(**connection, "user_preferences", {"key"},
                              {{"key", std::string(key)}, {"value", std::string(value)}});
    if (!written) return std::unexpected(written.error());
    // The new row lasts only once this succeeds, so a failed commit is reported as a failed save.
    return transaction->commit();
}

Result<std::vector<std::pair<std::string, std::string>>> load_all_user_preferences() {
    auto connection = preferences_connection();
    if (!connection) return std::unexpected(connection.error());
    auto statement = (*connection)->prepare("SELECT key, value FROM user_preferences");
    if (!statement) return std::unexpected(statement.error());
    std::vector<std::pair<std::string, std::string>> pairs;
    for (;;) {
        auto row = statement->step();
        // A failing step still ends the call with an error; only rows that were read but hold no
        // text are passed over.
        if (!row) return std::unexpected(row.error());
        if (!*row) break;
        auto key = readable_text(*statement, 0);
        if (!key) {
            print_line(stderr, fmt::format("[DB-INTERNAL] A preference whose key holds no text ({}) is passed over",
                                           column_type_name(statement->column_type(0))));
            continue;
        }
        auto value = readable_value(*statement, 1, *key);
        // Nothing is printed here, because readable_value has already named the row.
        if (value) pairs.emplace_back(std::move(*key), std::move(*value));
    }
    return pairs;
}

}  // namespace kestrune
