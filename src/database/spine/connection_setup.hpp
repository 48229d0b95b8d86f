// Opening keyed connections to a table's database file.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "database/spine/connection.hpp"

namespace kestrune {

// Read-write, create, URI file names, no mutex (0x8046): a connection is
// used by one thread at a time.
extern const int kDatabaseOpenFlags;

// Run on every new connection, pooled or direct: the key from the credential
// store as a 64-digit lower-case hex passphrase, whose page key for the file
// is derived once per process (file_keys.hpp) and handed to SQLCipher
// directly, never as SQL text; double-quoted string literals off,
// foreign_keys ON, temp_store MEMORY, journal_mode WAL and a 5 s busy timeout.
Status apply_connection_setup(Connection& connection);

// Opens the file with kDatabaseOpenFlags and runs the set-up.
Result<Connection> open_keyed_connection(const std::filesystem::path& path);

// The set-up hook every pool is given; table_name is the lower-cased name.
// Every table uses the same set-up, and nothing happens on release.
struct KestruneDbInitializer {
    std::string table_name;
    Status on_acquire(Connection& connection) const { return apply_connection_setup(connection); }
};

// A direct connection to the table's file, outside every pool, for the
// schema check at start.
Result<Connection> open_management_connection(std::string_view name);

// Why a connection did not open, telling a file whose content SQLite cannot
// read (not a database under the key, or damaged) from every other cause:
// the folder, the key store, a lock, a read that failed, memory.
struct OpenFailure {
    Error error;
    bool unreadable_file = false;
};

// open_management_connection, with the kind of its failure.
std::expected<Connection, OpenFailure> try_open_management_connection(std::string_view name);

// Starts deriving every table file's key on a background thread, so that
// start-up's first connections find them ready; returns at once. A failure
// here is left to the connections, which report it as they always do.
void derive_database_keys_ahead();

}  // namespace kestrune
