/*
 * Loads and upserts channel rows over a connection borrowed from the table's pool. Both directions
 * check each step and put a prefix before the error that tells which step failed. Loading is
 * strict about column types, and one bad row fails the whole load; writing runs in one transaction
 * that is kept only by the final commit.
 */
#include "collect/event_channels/channel_store.hpp"

#include <limits>

#include <fmt/format.h>

#include "database/spine/pool_registry.hpp"
#include "database/spine/transaction.hpp"

namespace kestrune {
namespace {

// Follows the table name in the INSERT, hence the leading space. A row whose name exists gets the
// offered values, which SQLite calls excluded, in place of its old ones; the conflict clause needs
// a unique key on channel_name.
constexpr std::string_view kUpsertTail =
    " (channel_name, active, hwm_record)\n"
    "         VALUES (?1, ?2, ?3)\n"
    "         ON CONFLICT(channel_name) DO UPDATE SET\n"
    "           active = excluded.active,\n"
    "           hwm_record = excluded.hwm_record";

Result<PooledConnection> channel_connection() {
    auto pool = get_pool(kChannelTable);
    if (!pool) return fail(fmt::format("Pool error: {}", pool.error().text()));
    auto connection = (*pool)->get();
    if (!connection) return fail(fmt::format("Failed to get connection from pool: {}", connection.error().text()));
    return connection;
}

// SQLite would convert a text such as 'abc' or a NULL to 0 when read as an integer, and a mark of
// 0 means reading the whole channel again, so any other type is refused.
Result<std::int64_t> read_integer(const Statement& statement, int index) {
    const ColumnType type = statement.column_type(index);
    if (type != ColumnType::Integer)
        return fail(fmt::format("Invalid column type {} at index: {}, name: {}", column_type_name(type), index,
                                statement.column_name(index)));
    return statement.column_int64(index);
}

Result<ChannelRow> read_row(const Statement& statement) {
    auto name = statement.read_text(0);
    if (!name) return std::unexpected(name.error());
    auto active = read_integer(statement, 1);
    if (!active) return std::unexpected(active.error());
    // The flag must fit 32 bits: 2147483648 is refused, while any nonzero value within range, such
    // as 2 or -1, counts as active.
    if (*active < std::numeric_limits<std::int32_t>::min() || *active > std::numeric_limits<std::int32_t>::max())
        return fail(fmt::format("Integer {} is out of range at index {}", *active, 1));
    auto mark = read_integer(statement, 2);
    if (!mark) return std::unexpected(mark.error());
    return ChannelRow{std::move(*name), *active != 0, *mark};
}

}  // namespace

Result<std::vector<ChannelRow>> load_channel_configs() {
    auto connection = channel_connection();
    if (!connection) return std::unexpected(connection.error());
    // The table name is formatted into the text because SQL parameters can stand for values but
    // not for identifiers.
    auto statement = (*connection)->prepare(fmt::format("SELECT channel_name, active, hwm_record FROM {}", kChannelTable));
    if (!statement) return fail(fmt::format("Failed to prepare config query: {}", statement.error().text()));
    std::vector<ChannelRow> rows;
    for (;;) {
        // A step has three outcomes: an error, no further row, which ends the load with success,
        // or a row to read.
        auto has_row = statement->step();
        if (!has_row) return fail(fmt::format("Error mapping channel row: {}", has_row.error().text()));
        if (!*has_row) return rows;
        auto row = read_row(*statement);
        if (!row) return fail(fmt::format("Error mapping channel row: {}", row.error().text()));
        rows.push_back(std::move(*row));
    }
}

Status upsert_channel_configs(const std::vector<ChannelRow>& rows) {
    auto connection = channel_connection();
    if (!connection) return std::unexpected(connection.error());
    // Declared after the connection, so the transaction is destroyed, and rolled back if need be,
    // before the connection is released.
    auto transaction = Transaction::begin(connection->get());
    if (!transaction) return fail(fmt::format("Failed to begin transaction for upsert: {}", transaction.error().text()));
    // Rolled back by the transaction's destructor on every early return.
    auto statement = (*connection)->prepare(fmt::format("INSERT INTO {}{}", kChannelTable, kUpsertTail));
    if (!statement) return fail(fmt::format("Failed to prepare upsert statement: {}", statement.error().text()));
    for (const ChannelRow& row : rows) {
        // One prepared statement serves all rows. SQLite refuses new bindings on a statement that
        // has been stepped until it is reset.
        statement->reset();
        Status written = statement->bind_text(1, row.channel_name);
        // Each step runs only if those before it succeeded, so written keeps the first error and a
        // single message below names the channel.
        if (written) written = statement->bind_int64(2, row.active ? 1 : 0);
        if (written) written = statement->bind_int64(3, row.hwm_record);
        if (written) {
            if (auto executed = statement->execute(); !executed) written = std::unexpected(executed.error());
        }
        if (!written)
            return fail(fmt::format("Failed to upsert config '{}': {}", row.channel_name, written.error().text()));
    }
    // An empty list of rows also gets here and commits a transaction that changes nothing.
    if (auto committed = transaction->commit(); !committed)
        return fail(fmt::format("Failed to commit upsert transaction: {}", committed.error().text()));
    return {};
}

}  // namespace kestrune
