// Whether a table's file can be used at all. A file that is not a database
// under our key, or is damaged, or cannot be opened, stays so however often
// it is tried, so the pool must not spend its 30 s fill waiting on it: the
// check tells such a fault from one that may pass (a locked file, a key store
// that did not answer).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

struct sqlite3;

namespace kestrune {

// Opens the file as every connection does (key and set-up) and reads its
// schema. Fails only with a fault that lasts; everything else is left to the
// pool, which meets it again and retries.
Status check_table_file(const std::filesystem::path& file);

// The text of a table whose file cannot be read, written on standard error as
// "[DB-INTERNAL] {text}" the first time it is met (again when the cause
// changes): "Table {table} cannot be read: {cause}".
Error report_unreadable_table(std::string_view table, Error cause);

// The table's file was opened again: a later fault is news again.
void forget_unreadable_table(std::string_view table);

// A statement's failure on a connection of the table: reported as above when
// SQLite found the file damaged or not a database, else unchanged.
Error name_unreadable_table(sqlite3* db, std::string_view table, Error error);

}  // namespace kestrune
