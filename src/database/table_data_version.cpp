#include "database/table_data_version.hpp"

#include <cstdint>

#include "database/sqlcipher.hpp"

namespace kestrune {
namespace {

std::atomic<std::uint64_t> next_file_id{1};

// One per watched connection, freed with it.
struct WriteWatch {
    sqlite3* db;
    std::shared_ptr<TableDataVersion> version;
    int checkpoint_pages = 1000;  // SQLite's default automatic checkpoint
    bool committing = false;
};

constexpr const char* kWatchName = "kestrune write watch";

int on_wal_commit(void* data, sqlite3* db, const char* schema, int pages);

int on_commit(void* data) {
    auto* watch = static_cast<WriteWatch*>(data);
    // "PRAGMA wal_autocheckpoint" puts SQLite's own log hook back, with its
    // threshold as the hook's argument: take the threshold, keep our hook.
    void* previous = sqlite3_wal_hook(watch->db, &on_wal_commit, watch);
    if (previous != watch) watch->checkpoint_pages = static_cast<int>(reinterpret_cast<std::intptr_t>(previous));
    if (!watch->committing) {
        watch->committing = true;
        watch->version->commit_begun();
    }
    return 0;
}

void end_commit(WriteWatch& watch) {
    if (!watch.committing) return;
    watch.committing = false;
    watch.version->commit_ended();
}

int on_wal_commit(void* data, sqlite3* db, const char* schema, int pages) {
    auto* watch = static_cast<WriteWatch*>(data);
    end_commit(*watch);
    if (watch->checkpoint_pages > 0 && pages >= watch->checkpoint_pages) (void)sqlite3_wal_checkpoint(db, schema);
    return SQLITE_OK;
}

void on_rollback(void* data) { end_commit(*static_cast<WriteWatch*>(data)); }

}  // namespace

TableDataVersion::TableDataVersion() : file_id_(next_file_id++) {}

std::optional<std::uint64_t> TableDataVersion::stable() const {
    // The count first: a commit raises the number in flight before the count.
    const std::uint64_t begun = begun_.load();
    if (in_flight_.load() != 0) return std::nullopt;
    return begun;
}

void TableDataVersion::commit_begun() {
    ++in_flight_;
    ++begun_;
}

void TableDataVersion::commit_ended() { --in_flight_; }

void watch_table_writes(Connection& connection, std::shared_ptr<TableDataVersion> version) {
    auto* watch = new WriteWatch{connection.handle(), std::move(version)};
    sqlite3_set_clientdata(connection.handle(), kWatchName, watch,
                           [](void* data) { delete static_cast<WriteWatch*>(data); });
    sqlite3_commit_hook(connection.handle(), &on_commit, watch);
    sqlite3_rollback_hook(connection.handle(), &on_rollback, watch);
    sqlite3_wal_hook(connection.handle(), &on_wal_commit, watch);
}

}  // namespace kestrune
