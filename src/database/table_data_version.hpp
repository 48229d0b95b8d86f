// Which committed state of a table's file a pooled connection reads: a
// number that changes with every write transaction committed through the
// pool, and that says when a commit is under way. An answer read while the
// number stood still belongs to that number, so it can be kept and handed
// out again until the next commit.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "database/connection.hpp"

namespace kestrune {

class TableDataVersion {
public:
    TableDataVersion();

    // The number of commits begun so far, or none while one has begun and not
    // yet become visible. Reading it before and after a query and finding the
    // same number means the query read exactly that state.
    std::optional<std::uint64_t> stable() const;
    // Tells this file's versions apart from another's (a pool built again).
    std::uint64_t file_id() const { return file_id_; }

    void commit_begun();
    void commit_ended();

private:
    std::atomic<std::uint64_t> begun_{0};
    std::atomic<std::uint64_t> in_flight_{0};
    std::uint64_t file_id_;
};

// Counts the connection's commits in `version`: from the moment a commit
// starts (SQLite's commit hook) until it is visible to every new read (its
// write-ahead-log hook) or rolled back. The log hook also does the automatic
// checkpoint it replaces, at the threshold last set through
// "PRAGMA wal_autocheckpoint".
void watch_table_writes(Connection& connection, std::shared_ptr<TableDataVersion> version);

}  // namespace kestrune
