/*
 * Opens one stored value read-only through SQLite's blob handle, copies its first bytes into a
 * string and closes the handle on every path.
 */
#include "database/spine/stored_value_head.hpp"

#include <algorithm>
#include <memory>

#include "database/spine/sqlcipher.hpp"

namespace kestrune {
namespace {

struct BlobClose {
    void operator()(sqlite3_blob* blob) const { sqlite3_blob_close(blob); }
};

}  // namespace

Result<std::string> read_stored_value_head(sqlite3* db, std::string_view table, std::string_view column,
                                           std::int64_t rowid, std::size_t bytes) {
    sqlite3_blob* opened = nullptr;
    const int status =
        sqlite3_blob_open(db, "main", std::string(table).c_str(), std::string(column).c_str(), rowid, 0, &opened);
    std::unique_ptr<sqlite3_blob, BlobClose> blob(opened);  // closed even when the open failed
    if (status != SQLITE_OK) return fail(sqlite3_errmsg(db));
    // Asking for 100 bytes of a 30-byte value yields 30: sqlite3_blob_read fails when asked to
    // read past the end. The bound also keeps the size within int for the cast below.
    std::string head(std::min<std::size_t>(bytes, static_cast<std::size_t>(sqlite3_blob_bytes(blob.get()))), '\0');
    if (sqlite3_blob_read(blob.get(), head.data(), static_cast<int>(head.size()), 0) != SQLITE_OK)
        return fail(sqlite3_errmsg(db));
    return head;
}

}  // namespace kestrune
