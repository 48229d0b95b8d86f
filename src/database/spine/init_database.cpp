#include "database/spine/init_database.hpp"

#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "database/spine/connection_setup.hpp"
#include "database/spine/db_path.hpp"
#include "database/spine/pool_registry.hpp"
#include "database/spine/previous_files.hpp"
#include "core/print_line.hpp"
#include "database/spine/schema.hpp"
#include "database/spine/sqlcipher.hpp"
#include "database/spine/sqlite_fault_text.hpp"
#include "database/spine/table_file_check.hpp"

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

// What the version file holds: whether it has the version table at all, and
// the stored version, absent when there is none.
struct StoredVersion {
    bool has_table = false;
    std::optional<std::string> version;
};

// A version file whose content cannot be read (damaged, a table without its
// column) holds no version: the rebuild moves it aside with the other files,
// so nothing is lost. The reason is printed.
StoredVersion unreadable_version(const Error& error) {
    print_line(stdout, fmt::format("[DB-INTERNAL] The schema version cannot be read ({}): the tables are made again",
                                   error.text()));
    return StoredVersion{true, std::nullopt};
}

// A failure that may pass (a lock, a read that failed, memory, a full disk)
// says nothing about the version: start-up stops and nothing moves, where a
// rebuild would start the program empty.
Result<StoredVersion> version_read_failure(Connection& connection, const Error& error) {
    if (is_unreadable_file_fault(sqlite3_errcode(connection.handle()))) return unreadable_version(error);
    return fail("the schema version cannot be read: " + error.text(), error);
}

Result<StoredVersion> read_schema_version(Connection& connection) {
    auto table = connection.prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'db_version'");
    if (!table) return version_read_failure(connection, table.error());
    auto counted = table->step();
    if (!counted) return version_read_failure(connection, counted.error());
    if (!*counted || table->column_int64(0) == 0) return StoredVersion{};

    auto statement = connection.prepare("SELECT version FROM db_version LIMIT 1;");
    if (!statement) {
        // The statement is fixed and its table there: the table lacks its column.
        if ((sqlite3_errcode(connection.handle()) & 0xff) == SQLITE_ERROR) return unreadable_version(statement.error());
        return version_read_failure(connection, statement.error());
    }
    auto row = statement->step();
    if (!row) return version_read_failure(connection, row.error());
    if (!*row) return StoredVersion{true, std::nullopt};
    auto text = statement->read_text(0);
    if (!text) return StoredVersion{true, std::nullopt};
    return StoredVersion{true, std::move(*text)};
}

void drop_pool(std::string_view name) {
    if (auto entry = remove_pool_entry(name))
        print_line(stdout, fmt::format("[POOL-CLOSE] Dropped pool for: {} (Final Peak: {})", lower_table_name(name),
                                       entry->peak));
}

// The version file, the first one opened, did not open. A file SQLite cannot
// read there, with another table file opening under the key, means the
// version file itself is damaged: it holds no version that can be read. When
// the key opens none of the other table files either, the key changed (the
// stored one was removed and a new one made), not the files; that, and every
// other failure (the folder, the key store, a lock), fails start-up.
Result<StoredVersion> version_of_unopened_file(OpenFailure failure) {
    Error& error = failure.error;
    if (!failure.unreadable_file) return fail(std::move(error));
    bool another_file = false;
    for (const TableDescriptor& table : table_descriptors()) {
        const fs::path file = db_path(table.name);
        std::error_code ec;
        if (table.name == "db_version" || !fs::exists(file, ec) || fs::file_size(file, ec) == 0) continue;
        another_file = true;
        if (check_table_file(file)) return unreadable_version(error);
    }
    if (!another_file) return fail(std::move(error));
    return fail("the database key does not open the database files: " + error.message, error);
}

// Removes the file with its companions.
Status remove_table_files(const fs::path& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::path file = path;
        file += suffix;
        std::error_code ec;
        fs::remove(file, ec);
        if (ec) return fail(file_system_error_text(ec));
    }
    return {};
}

// Makes the table's file again, empty, with its table and indexes (what is
// still in place is an unfinished rebuild's); returns the open connection.
Result<Connection> rebuild_table(const TableDescriptor& table) {
    fs::path path = db_path(table.name);
    if (auto removed = remove_table_files(path); !removed) return std::unexpected(removed.error());
    if (auto created = prepare_db_file(path); !created) return std::unexpected(created.error());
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

    StoredVersion stored;
    if (auto connection = try_open_management_connection("db_version")) {
        auto read = read_schema_version(*connection);
        if (!read) return fail(read.error());
        stored = std::move(*read);
    } else {
        auto damaged = version_of_unopened_file(std::move(connection.error()));
        if (!damaged) return fail(damaged.error());
        stored = std::move(*damaged);
    }
    if (stored.version == DB_SCHEMA_VERSION) {
        mark_rebuild_finished();
        return {};
    }

    // The old files' pools close first: Windows moves no file that is open.
    for (const auto& table : table_descriptors()) drop_pool(table.name);
    auto kept = move_replaced_files_aside(stored.has_table);
    if (!kept) return fail("keeping the previous files: " + kept.error().message, kept.error());
    if (*kept)
        print_line(stdout, fmt::format("[DB-INTERNAL] Schema version changed: the previous files were moved to {}",
                                       (*kept)->string()));

    std::optional<Connection> version_connection;
    for (const auto& table : table_descriptors()) {
        auto connection = rebuild_table(table);
        if (!connection) return std::unexpected(connection.error());
        if (table.name == "db_version") version_connection = std::move(*connection);
    }
    auto written = version_connection->exec(fmt::format("INSERT OR REPLACE INTO db_version (version) VALUES ('{}');",
                                                        double_single_quotes(DB_SCHEMA_VERSION)));
    if (!written) return written;
    mark_rebuild_finished();
    return {};
}

}  // namespace kestrune
