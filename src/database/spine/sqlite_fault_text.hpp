// Plain names for the faults of SQLite that a person can do something
// about, in place of SQLite's own words ("disk I/O error" for a disk that
// ran full while a file grew, say).
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace kestrune {

// "the disk is full" for SQLITE_FULL and for an I/O error whose system error
// says the disk or the quota is full; "database is locked" for a database
// busy or locked by another connection; nothing for any other fault.
std::optional<std::string_view> plain_fault_text(int extended_code, int system_error);

// The connection's last error: its plain name, else SQLite's message.
std::string connection_error_text(sqlite3* db);

// SQLite found the file not a database (under the key) or damaged: a fault of
// what the file holds, which no retry mends, unlike a lock, a read that
// failed, memory or a full disk.
bool is_unreadable_file_fault(int extended_code);

}  // namespace kestrune
