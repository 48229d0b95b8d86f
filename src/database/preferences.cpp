/*
 * Reads and writes user preferences through the pool of the user_preferences table. Each call
 * borrows a connection of its own and hands failures back as errors. A save checks its sizes
 * before it asks for a connection, so a refused one never touches the pool.
 */
#include "database/preferences.hpp"

#include <fmt/format.h>

#include "database/pool_registry.hpp"
#include "database/upsert.hpp"

namespace kestrune {

namespace {

// An error from get_pool passes through as it is; only a failure to lend a connection gets the
// prefix.
Result<PooledConnection> preferences_connection() {
    auto pool = get_pool("user_preferences");
    if (!pool) return std::unexpected(pool.error());
    auto connection = (*pool)->get(ConnectionUse::Command);
    if (!connection) return fail("Failed to get prefs connection: " + connection.error().message);
    return connection;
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
    // A missing row is no error. The caller cannot tell it from a stored empty text.
    if (!*row) return std::string();
    return statement->read_text(0);
}

Status save_user_preference(std::string_view key, std::string_view value) {
    // The bounds themselves are allowed: a key of 256 bytes passes and one of 257 is refused.
    if (key.size() > kLongestPreferenceKey)
        return fail(fmt::format("preference key is longer than {} bytes", kLongestPreferenceKey));
    // The shift turns bytes into MiB for the message: 1 << 20 bytes read as 1.
    if (value.size() > kLargestPreferenceValue)
        return fail(fmt::format("preference value is larger than {} MiB", kLargestPreferenceValue >> 20));
    auto connection = preferences_connection();
    if (!connection) return std::unexpected(connection.error());
    auto written = upsert_row(**connection, "user_preferences", {"key"},
                              {{"key", std::string(key)}, {"value", std::string(value)}});
    if (!written) return std::unexpected(written.error());
    return {};
}

Result<std::vector<std::pair<std::string, std::string>>> load_all_user_preferences() {
    auto connection = preferences_connection();
    if (!connection) return std::unexpected(connection.error());
    auto statement = (*connection)->prepare("SELECT key, value FROM user_preferences");
    if (!statement) return std::unexpected(statement.error());
    std::vector<std::pair<std::string, std::string>> pairs;
    for (;;) {
        // A step has three outcomes: an error, a row, or the end of the rows, which is a good
        // result holding false.
        auto row = statement->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) break;
        auto key = statement->read_text(0);
        // One key or value that cannot be read fails the whole call, and the pairs gathered so far
        // are dropped.
        if (!key) return std::unexpected(key.error());
        auto value = statement->read_text(1);
        if (!value) return std::unexpected(value.error());
        pairs.emplace_back(std::move(*key), std::move(*value));
    }
    return pairs;
}

}  // namespace kestrune
