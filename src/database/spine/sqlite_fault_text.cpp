/*
 * Turns SQLite result codes into short texts a person can act on, and picks out the codes that
 * blame the file's content. When no short text fits, the connection's own message is used.
 */
#include "database/spine/sqlite_fault_text.hpp"

#include <cerrno>

#include "database/spine/sqlcipher.hpp"

namespace kestrune {
namespace {

bool means_disk_full(int system_error) {
#ifdef _WIN32
    return system_error == 112 /* ERROR_DISK_FULL */ || system_error == 39 /* ERROR_HANDLE_DISK_FULL */;
#else
    return system_error == ENOSPC || system_error == EDQUOT;
#endif
}

}  // namespace

std::optional<std::string_view> plain_fault_text(int extended_code, int system_error) {
    // The low byte of an extended code is its primary code: SQLITE_IOERR_WRITE is 778, and 778 &
    // 0xff gives 10, SQLITE_IOERR.
    switch (extended_code & 0xff) {
        case SQLITE_FULL: return "the disk is full";
        case SQLITE_IOERR:
            if (means_disk_full(system_error)) return "the disk is full";
            return std::nullopt;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return "database is locked";
        default: return std::nullopt;
    }
}

bool is_unreadable_file_fault(int extended_code) {
    const int primary = extended_code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::string connection_error_text(sqlite3* db) {
    if (auto plain = plain_fault_text(sqlite3_extended_errcode(db), sqlite3_system_errno(db))) return std::string(*plain);
    return sqlite3_errmsg(db);
}

}  // namespace kestrune
