/*
 * Tests whether a table's file can be opened and read under its key, and reports tables that
 * cannot. Reports pass through a process-wide map under a mutex, which holds the last text printed
 * for each table, so a repeated fault is printed once until it changes or is forgotten.
 */
#include "database/spine/table_file_check.hpp"

#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "database/spine/connection_setup.hpp"
#include "database/spine/db_path.hpp"
#include "core/print_line.hpp"
#include "database/spine/sqlcipher.hpp"
#include "database/spine/sqlite_fault_text.hpp"

namespace kestrune {
namespace {

bool is_lasting(int code) {
    switch (code & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR:
        case SQLITE_PERM:
            return true;
        default:
            return false;
    }
}

}  // namespace

Status check_table_file(const std::filesystem::path& file) {
    auto connection = Connection::open(file, kDatabaseOpenFlags);
    if (!connection) return std::unexpected(connection.error());
    Status usable = apply_connection_setup(*connection);
    // The set-up reads the first page only; the schema may lie beyond it.
    if (usable) usable = connection->exec("SELECT count(*) FROM sqlite_master");
    // Only a fault of a lasting kind fails the check. A file that is merely locked by another
    // connection passes. The error code is read before any other call on the connection can
    // replace it.
    if (!usable && is_lasting(sqlite3_errcode(connection->handle()))) return usable;
    return {};
}

namespace {

struct Reported {
    std::mutex mutex;
    std::unordered_map<std::string, std::string> texts;  // by lower-cased table name
};

Reported& reported() {
    // Never deleted, so it can still be used while static objects are destroyed at exit.
    static auto* faults = new Reported;
    return *faults;
}

}  // namespace

Error report_unreadable_table(std::string_view table, Error cause) {
    std::string text = fmt::format("Table {} cannot be read: {}", lower_table_name(table), cause.text());
    auto& faults = reported();
    std::lock_guard lock(faults.mutex);
    auto [known, fresh] = faults.texts.try_emplace(lower_table_name(table), text);
    // A new table or a changed text is printed; the same text again is not. Names are lower-cased,
    // so "Users" and "users" share one entry.
    if (fresh || known->second != text) {
        known->second = text;
        print_line(stderr, "[DB-INTERNAL] " + text);
    }
    return Error(std::move(text));  // the cause is in the text already
}

void forget_unreadable_table(std::string_view table) {
    auto& faults = reported();
    std::lock_guard lock(faults.mutex);
    faults.texts.erase(lower_table_name(table));
}

Error name_unreadable_table(sqlite3* db, std::string_view table, Error error) {
    // This judges the connection's last error, so it must be called before anything else runs on
    // that connection. Other faults come back unchanged and unprinted.
    if (!is_unreadable_file_fault(sqlite3_errcode(db))) return error;
    return report_unreadable_table(table, std::move(error));
}

}  // namespace kestrune
