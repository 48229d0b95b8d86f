#include "database/spine/connection_setup.hpp"

#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "core/encoding.hpp"
#include "database/spine/credentials.hpp"
#include "database/spine/db_path.hpp"
#include "database/spine/file_keys.hpp"
#include "database/spine/pool_registry.hpp"
#include "core/print_line.hpp"
#include "database/spine/schema.hpp"
#include "database/spine/sqlcipher.hpp"
#include "database/spine/sqlite_fault_text.hpp"
#include "database/spine/wipe.hpp"

namespace kestrune {

const int kDatabaseOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

namespace {

Result<std::string> read_passphrase() {
    auto key = get_or_create_key(kCredentialService, kDatabaseKeyUser, kDatabaseKeyLength);
    if (!key) return std::unexpected(key.error());
    std::string passphrase = hex_lower(*key);
    wipe(*key);
    return passphrase;
}

Status set_key(Connection& connection) {
    auto passphrase = read_passphrase();
    if (!passphrase) return std::unexpected(passphrase.error());
    Status keyed = key_connection(connection.handle(), *passphrase);
    wipe(*passphrase);
    return keyed;
}

Status disable_double_quoted_strings(Connection& connection) {
    for (int option : {SQLITE_DBCONFIG_DQS_DDL, SQLITE_DBCONFIG_DQS_DML}) {
        if (sqlite3_db_config(connection.handle(), option, 0, nullptr) != SQLITE_OK)
            return fail(connection.error_message());
    }
    return {};
}

// SQLite's own memory (page caches, sorts) for the whole process: above it,
// caches reuse their pages instead of growing, and sorts spill sooner. At
// 64 MiB, page queries' sorts left a pass's write cache so little that a pass
// under page load took 201 s instead of 56 s.
constexpr sqlite3_int64 kSqliteSoftHeapLimit = 256 << 20;

}  // namespace

Status apply_connection_setup(Connection& connection) {
    static std::once_flag heap_limit;
    std::call_once(heap_limit, [] { sqlite3_soft_heap_limit64(kSqliteSoftHeapLimit); });
    // Waiting on locks comes first: setting the journal mode already reads the
    // file, and another connection closing it may hold it for a moment.
    const auto busy = static_cast<int>(pool_timing().busy_timeout.count());
    if (sqlite3_busy_timeout(connection.handle(), busy) != SQLITE_OK) return fail(connection.error_message());
    if (auto keyed = set_key(connection); !keyed) return keyed;
    if (auto dqs = disable_double_quoted_strings(connection); !dqs) return dqs;
    if (auto fk = connection.exec("PRAGMA foreign_keys = ON"); !fk) return fk;
    // Sorts and temporary tables stay in memory whatever the library's own
    // default: SQLite writes them to temporary files unencrypted, and they
    // hold the rows being sorted, event messages included.
    if (auto temp = connection.exec("PRAGMA temp_store = MEMORY"); !temp) return temp;
    // The first statement that reads the file: a wrong key fails here.
    if (auto wal = connection.exec("PRAGMA journal_mode = WAL"); !wal) return wal;
    return {};
}

Result<Connection> open_keyed_connection(const std::filesystem::path& path) {
    auto connection = Connection::open(path, kDatabaseOpenFlags);
    if (!connection) return connection;
    if (auto setup = apply_connection_setup(*connection); !setup) return std::unexpected(setup.error());
    return connection;
}

std::expected<Connection, OpenFailure> try_open_management_connection(std::string_view name) {
    print_line(stdout, fmt::format("[DB-INTERNAL] Opening raw management connection for: {}", name));
    if (!is_valid_table_name(name))
        return std::unexpected(OpenFailure{Error(fmt::format("invalid table name '{}'", name))});
    auto path = db_path(name);
    if (auto file = prepare_db_file(path); !file) return std::unexpected(OpenFailure{file.error()});
    auto connection = Connection::open(path, kDatabaseOpenFlags);
    if (!connection) return std::unexpected(OpenFailure{connection.error()});
    if (auto setup = apply_connection_setup(*connection); !setup)
        return std::unexpected(
            OpenFailure{setup.error(), is_unreadable_file_fault(sqlite3_errcode(connection->handle()))});
    return std::move(*connection);
}

Result<Connection> open_management_connection(std::string_view name) {
    auto connection = try_open_management_connection(name);
    if (!connection) return fail(std::move(connection.error().error));
    return std::move(*connection);
}

void derive_database_keys_ahead() {
    try {
        std::thread([] {
            auto passphrase = read_passphrase();
            if (!passphrase) return;
            std::vector<std::filesystem::path> files;
            for (const TableDescriptor& table : table_descriptors()) files.push_back(db_path(table.name));
            derive_file_keys(files, *passphrase);
            wipe(*passphrase);
        }).detach();
    } catch (const std::system_error&) {
        // Without the thread every key is derived by its first connection.
    }
}

}  // namespace kestrune
