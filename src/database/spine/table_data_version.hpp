// Which committed state of a table's file the pool's connections read: a
// number that moves when a write transaction starts to commit through the
// pool and again once it is visible to new reads, and when the file shows a
// commit made anywhere else (another process, a connection outside the pool).
// An answer read while the number stood still belongs to that number, so it
// can be kept and handed out again until the number moves.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "database/spine/connection.hpp"

namespace kestrune {

class TableDataVersion {
public:
    // Watches the table's file at `path` through a keyed connection of its
    // own that never writes, opened at the first read: its "PRAGMA
    // data_version" changes whenever any other connection has committed, in
    // this process or another.
    explicit TableDataVersion(std::filesystem::path path);

    // Read before a query and after it: the same number both times means no
    // commit began or became visible while it read. Each read first asks the
    // file (microseconds); a file that does not answer moves the number.
    std::uint64_t current();
    // Tells this file's versions apart from another's (a pool built again).
    std::uint64_t file_id() const { return file_id_; }

    void move() { ++moves_; }

private:
    void look_at_file();

    std::atomic<std::uint64_t> moves_{0};
    std::uint64_t file_id_;
    std::filesystem::path path_;
    std::mutex file_watch_mutex_;  // the connection is used by one thread at a time
    std::optional<Connection> file_watch_;
    std::optional<Statement> data_version_;  // prepared once; goes before the connection
    std::optional<std::int64_t> seen_;       // the file's data version at the last look
};

// Moves `version` when one of the connection's commits starts (SQLite's
// commit hook) and when it has become visible (its write-ahead-log hook). A
// commit that wrote no page calls no log hook; it changed nothing either.
// The log hook also does the automatic checkpoint it replaces, at the
// threshold last set through "PRAGMA wal_autocheckpoint".
void watch_table_writes(Connection& connection, std::shared_ptr<TableDataVersion> version);

// The connection's automatic checkpoint threshold in log pages (0: none). On a
// watched connection the write watch keeps it: "PRAGMA wal_autocheckpoint"
// reads 0 there, and setting it by the pragma takes the watch's log hook away
// until the next commit. These read and set it wherever it is kept.
int automatic_checkpoint_pages(Connection& connection);
void set_automatic_checkpoint_pages(Connection& connection, int pages);

}  // namespace kestrune
