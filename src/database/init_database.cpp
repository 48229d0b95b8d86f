/*
 * Brings the database files to the current schema at start. init_database first checks the engine,
 * then reads the stored version, and returns if it matches. Otherwise it rebuilds each described
 * table in its own file, deleting the old one, and writes the version last, so an unfinished run
 * is repeated at the next start.
 */
#include "database/init_database.hpp"

#include <cstdio>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "database/connection_setup.hpp"
#include "database/db_path.hpp"
#include "database/pool_registry.hpp"
#include "database/print_line.hpp"
#include "database/schema.hpp"

namespace kestrune {

namespace fs = std::filesystem;

namespace {

Status check_cipher_version() {
    auto memory = Connection::open(":memory:", kDatabaseOpenFlags);
    if (!memory) return std::unexpected(memory.error());
    auto statement = memory->prepare("PRAGMA cipher_version");
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    std::string version = *row ? statement->column_text(0) : std::string();
    if (!version.starts_with("4."))
        return fail(fmt::format("SQLCipher 4 is required, but the engine reports cipher_version '{}'", version));
    return {};
}

// The stored version; nullopt when there is none (no table, no row, a value
// that is not text). Every other failure is an error.
Result<std::optional<std::string>> read_schema_version(Connection& connection) {
    // Looks for the table first because preparing a SELECT on a missing table is itself an error,
    // which could not be told from a real failure such as an unreadable file. That difference
    // decides whether init_database rebuilds or stops.
    auto table = connection.prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'db_version'");
    if (!table) return std::unexpected(table.error());
    auto counted = table->step();
    if (!counted) return std::unexpected(counted.error());
    if (!*counted || table->column_int64(0) == 0) return std::optional<std::string>();

    auto statement = connection.prepare("SELECT version FROM db_version LIMIT 1;");
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<std::string>();
    auto text = statement->read_text(0);
    if (!text) return std::optional<std::string>();
    return std::optional<std::string>(std::move(*text));
}

// Takes the pool out of the registry and prints its peak; a table without a pool passes silently.
void drop_pool(std::string_view name) {
    if (auto entry = remove_pool_entry(name))
        print_line(stdout, fmt::format("[POOL-CLOSE] Dropped pool for: {} (Final Peak: {})", lower_table_name(name),
                                       entry->peak));
}

Status remove_if_present(const fs::path& path) {
    std::error_code ec;
    // Removing a file that does not exist sets no error, so a first start passes here.
    fs::remove(path, ec);
    if (ec) return fail(file_system_error_text(ec));
    return {};
}

Status create_empty_file(const fs::path& path) {
    if (auto folder = create_db_folder(path); !folder) return folder;
    std::error_code ec;
    // Opening with "wb" would truncate an existing file, so one that is there is left alone. An
    // empty file is a valid empty SQLite database.
    if (fs::exists(path, ec)) return {};
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return fail(file_system_error_text(std::error_code(errno, std::generic_category())));
    std::fclose(file);
    return {};
}

// Deletes the table's file and makes it again with its table and indexes;
// returns the open connection to it.
Result<Connection> rebuild_table(const TableDescriptor& table) {
    // The pool goes before the file, so that the registry no longer offers connections to the file
    // about to be deleted. The folder and file must then exist before the management connection is
    // opened.
    drop_pool(table.name);
    fs::path path = db_path(table.name);
    if (auto removed = remove_if_present(path); !removed) return std::unexpected(removed.error());
    if (auto created = create_empty_file(path); !created) return std::unexpected(created.error());
    auto connection = open_management_connection(table.name);
    if (!connection) return connection;
    if (auto made = connection->exec(create_table_statement(table.name, table.columns)); !made)
        return std::unexpected(made.error());
    for (auto index : table.indexes) {
        if (auto indexed = connection->exec(index); !indexed) return std::unexpected(indexed.error());
    }
    return connection;
}

}  // namespace

Status init_database() {
    if (auto engine = check_cipher_version(); !engine) return engine;

    // The inner block closes this connection before the rebuild deletes the db_version file it has
    // open.
    std::optional<std::string> stored;
    {
        auto connection = open_management_connection("db_version");
        if (!connection) return std::unexpected(connection.error());
        auto version = read_schema_version(*connection);
        if (!version) return fail("reading schema version: " + version.error().message, version.error());
        stored = std::move(*version);
    }
    // An empty optional equals no version, so both a missing version and a different one lead on
    // to the rebuild below, which empties every described table.
    if (stored == DB_SCHEMA_VERSION) return {};

    // The table list must include db_version, since only that entry sets the connection used at
    // the end. If a rebuild stops early, db_version still holds the old version or is newly empty,
    // and neither matches at the next start.
    std::optional<Connection> version_connection;
    for (const auto& table : table_descriptors()) {
        auto connection = rebuild_table(table);
        if (!connection) return std::unexpected(connection.error());
        if (table.name == "db_version") version_connection = std::move(*connection);
    }
    return version_connection->exec(fmt::format("INSERT OR REPLACE INTO db_version (version) VALUES ('{}');",
                                                double_single_quotes(DB_SCHEMA_VERSION)));
}

}  // namespace kestrune
