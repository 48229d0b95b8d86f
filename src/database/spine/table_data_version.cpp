/*
 * Counts commits to a table's file so that a reader can tell whether an answer is still current.
 * Hooks on watched connections move the counter at the start of a commit and after it, while each
 * read of the counter also asks the file through a separate connection. The hooks share one watch
 * record per connection, which also holds the checkpoint threshold.
 */
#include "database/spine/table_data_version.hpp"

#include <cstdint>

#include "database/spine/connection_setup.hpp"
#include "database/spine/sqlcipher.hpp"

namespace kestrune {
namespace {

std::atomic<std::uint64_t> next_file_id{1};

// One per watched connection, freed with it.
struct WriteWatch {
    sqlite3* db;
    std::shared_ptr<TableDataVersion> version;
    int checkpoint_pages = 1000;  // SQLite's default automatic checkpoint
};

constexpr const char* kWatchName = "kestrune write watch";

int on_wal_commit(void* data, sqlite3* db, const char* schema, int pages) {
    auto* watch = static_cast<WriteWatch*>(data);
    watch->version->move();
    // At a threshold of 1000, a commit that leaves 999 pages in the log does nothing here and one
    // that leaves 1000 checkpoints. The result is dropped because the commit already stands, and a
    // later commit tries again.
    if (watch->checkpoint_pages > 0 && pages >= watch->checkpoint_pages) (void)sqlite3_wal_checkpoint(db, schema);
    return SQLITE_OK;
}

int on_commit(void* data) {
    auto* watch = static_cast<WriteWatch*>(data);
    // "PRAGMA wal_autocheckpoint" puts SQLite's own log hook back, with its
    // threshold as the hook's argument: take the threshold, keep our hook.
    void* previous = sqlite3_wal_hook(watch->db, &on_wal_commit, watch);
    if (previous != watch) watch->checkpoint_pages = static_cast<int>(reinterpret_cast<std::intptr_t>(previous));
    watch->version->move();
    // Any other value would make SQLite roll the commit back.
    return 0;
}

WriteWatch* write_watch(Connection& connection) {
    return static_cast<WriteWatch*>(sqlite3_get_clientdata(connection.handle(), kWatchName));
}

}  // namespace

TableDataVersion::TableDataVersion(std::filesystem::path path) : file_id_(next_file_id++), path_(std::move(path)) {}

std::uint64_t TableDataVersion::current() {
    look_at_file();
    return moves_.load();
}

void TableDataVersion::look_at_file() {
    std::lock_guard lock(file_watch_mutex_);
    if (!file_watch_)
        if (auto opened = open_keyed_connection(path_)) file_watch_ = std::move(*opened);
    if (file_watch_ && !data_version_)
        if (auto prepared = file_watch_->prepare("PRAGMA data_version")) data_version_ = std::move(*prepared);
    std::optional<std::int64_t> now;
    if (data_version_ && data_version_->step().value_or(false)) now = data_version_->column_int64(0);
    if (data_version_) data_version_->reset();  // ends the read transaction
    // A data version of 7 after 7 leaves the counter alone, and 8 after 7 moves it. The first look
    // moves it too, as nothing was seen before, and so does every look that gets no answer.
    if (!now || now != seen_) move();
    seen_ = now;
}

void watch_table_writes(Connection& connection, std::shared_ptr<TableDataVersion> version) {
    auto* watch = new WriteWatch{connection.handle(), std::move(version)};
    // SQLite runs the deleter when the connection closes, so the record lives as long as the hooks
    // that point to it.
    sqlite3_set_clientdata(connection.handle(), kWatchName, watch,
                           [](void* data) { delete static_cast<WriteWatch*>(data); });
    sqlite3_commit_hook(connection.handle(), &on_commit, watch);
    sqlite3_wal_hook(connection.handle(), &on_wal_commit, watch);
}

int automatic_checkpoint_pages(Connection& connection) {
    if (const WriteWatch* watch = write_watch(connection)) return watch->checkpoint_pages;
    auto query = connection.prepare("PRAGMA wal_autocheckpoint");
    if (query && query->step().value_or(false)) return static_cast<int>(query->column_int64(0));
    return 1000;
}

void set_automatic_checkpoint_pages(Connection& connection, int pages) {
    if (WriteWatch* watch = write_watch(connection)) {
        watch->checkpoint_pages = pages;
        return;
    }
    sqlite3_wal_autocheckpoint(connection.handle(), pages);
}

}  // namespace kestrune
