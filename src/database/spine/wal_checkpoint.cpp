/*
 * Runs the checkpoint under a busy time-out of its own, then gives the connection the pool's
 * time-out back for its later statements.
 */
#include "database/spine/wal_checkpoint.hpp"

#include "database/spine/pool_registry.hpp"
#include "database/spine/sqlcipher.hpp"

namespace kestrune {

Status truncate_write_ahead_log(Connection& connection, std::chrono::milliseconds wait) {
    sqlite3* db = connection.handle();
    sqlite3_busy_timeout(db, static_cast<int>(wait.count()));
    // The null schema name covers every database attached to the connection.
    const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db, static_cast<int>(pool_timing().busy_timeout.count()));
    if (rc == SQLITE_OK || rc == SQLITE_BUSY) return {};
    return fail(connection.error_message());
}

}  // namespace kestrune
