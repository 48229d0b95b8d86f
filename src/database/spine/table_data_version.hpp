// Which committed state of a table's file the pool's connections read: a
// number that moves when a write transaction starts to commit through the
// pool and again once it is visible to new reads. An answer read while the
// number stood still belongs to that number, so it can be kept and handed
// out again until the number moves.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "database/spine/connection.hpp"

namespace kestrune {

class TableDataVersion {
public:
    TableDataVersion();

    // Read before a query and after it: the same number both times means no
    // commit began or became visible while it read.
    std::uint64_t current() const { return moves_.load(); }
    // Tells this file's versions apart from another's (a pool built again).
    std::uint64_t file_id() const { return file_id_; }

    void move() { ++moves_; }

private:
    std::atomic<std::uint64_t> moves_{0};
    std::uint64_t file_id_;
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
