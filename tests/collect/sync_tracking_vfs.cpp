/*
 * Wraps SQLite's default VFS so that each successful sync of a file with a chosen name ending
 * leaves that file's size in a record file. Installation copies the root VFS, swaps in its own
 * open and registers the copy as the default. From then on open puts a forwarding method table in
 * front of the root's file, and only sync does more than forward. The globals below are shared by
 * all open files and must be set before the first open.
 */
#include "sync_tracking_vfs.hpp"

#include <cstdlib>
#include <fstream>
#include <string_view>

#include "database/spine/sqlcipher.hpp"

namespace kestrune::testing {
namespace {

std::string tracked_suffix;
std::filesystem::path record_path;
sqlite3_vfs* root = nullptr;
sqlite3_vfs tracking{};

// The file as SQLite sees it; the root layer's own file follows it in memory.
struct TrackedFile {
    // Must stay the first member: SQLite hands back a sqlite3_file pointer, which real_of and sync
    // cast to TrackedFile.
    sqlite3_file base;
    sqlite3_file* real;
    bool tracked;
};

sqlite3_file* real_of(sqlite3_file* file) { return reinterpret_cast<TrackedFile*>(file)->real; }

// Writes the size to a neighbouring file and renames that over the record, so a reader does not
// meet a half-written number. The temporary stream closes at the end of its statement, before the
// rename. If the size cannot be read, the earlier record stays.
void note_synced_size(sqlite3_file* file) {
    sqlite3_int64 size = 0;
    if (real_of(file)->pMethods->xFileSize(real_of(file), &size) != SQLITE_OK) return;
    const std::filesystem::path writing = record_path.string() + ".writing";
    std::ofstream(writing) << size;
    std::filesystem::rename(writing, record_path);
}

int close(sqlite3_file* f) { return real_of(f)->pMethods->xClose(real_of(f)); }
int read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real_of(f)->pMethods->xRead(real_of(f), b, n, o); }
int write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    return real_of(f)->pMethods->xWrite(real_of(f), b, n, o);
}
int truncate(sqlite3_file* f, sqlite3_int64 size) { return real_of(f)->pMethods->xTruncate(real_of(f), size); }
int sync(sqlite3_file* f, int flags) {
    const int rc = real_of(f)->pMethods->xSync(real_of(f), flags);
    if (rc == SQLITE_OK && reinterpret_cast<TrackedFile*>(f)->tracked) note_synced_size(f);
    return rc;
}
int file_size(sqlite3_file* f, sqlite3_int64* size) { return real_of(f)->pMethods->xFileSize(real_of(f), size); }
int lock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xLock(real_of(f), level); }
int unlock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xUnlock(real_of(f), level); }
int check_reserved(sqlite3_file* f, int* out) { return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out); }
int file_control(sqlite3_file* f, int op, void* arg) { return real_of(f)->pMethods->xFileControl(real_of(f), op, arg); }
int sector_size(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int device_characteristics(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }
int shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return real_of(f)->pMethods->xShmMap(real_of(f), page, size, extend, out);
}
int shm_lock(sqlite3_file* f, int offset, int n, int flags) {
    return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
}
void shm_barrier(sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); }
int shm_unmap(sqlite3_file* f, int remove) { return real_of(f)->pMethods->xShmUnmap(real_of(f), remove); }
int fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** out) {
    return real_of(f)->pMethods->xFetch(real_of(f), o, n, out);
}
int unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return real_of(f)->pMethods->xUnfetch(real_of(f), o, p); }

const sqlite3_io_methods methods = {3,         close,        read,           write,       truncate,
                                    sync,      file_size,    lock,           unlock,      check_reserved,
                                    file_control, sector_size, device_characteristics, shm_map, shm_lock,
                                    shm_barrier, shm_unmap,  fetch,          unfetch};

int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    auto* tracked = reinterpret_cast<TrackedFile*>(file);
    tracked->real = reinterpret_cast<sqlite3_file*>(tracked + 1);
    // The name is null for a temporary file. Only the ending counts, so the suffix "a.db" leaves
    // "a.db-wal" untracked.
    tracked->tracked = name != nullptr && std::string_view(name).ends_with(tracked_suffix);
    const int rc = root->xOpen(root, name, tracked->real, flags, out_flags);
    // A null table tells SQLite that nothing was opened, so it will not call close.
    tracked->base.pMethods = rc == SQLITE_OK && tracked->real->pMethods ? &methods : nullptr;
    return rc;
}

}  // namespace

// Call it once, before a connection opens: a second call would find this layer as the default and
// make it its own root, and open would then call itself without end.
void install_sync_tracking_vfs(std::string file_suffix, std::filesystem::path record) {
    tracked_suffix = std::move(file_suffix);
    record_path = std::move(record);
    root = sqlite3_vfs_find(nullptr);
    if (root == nullptr) std::abort();
    tracking = *root;
    tracking.zName = "sync_tracking";
    // SQLite allocates this many bytes per file, which gives room for TrackedFile with the root's
    // file directly behind it.
    tracking.szOsFile = static_cast<int>(sizeof(TrackedFile)) + root->szOsFile;
    tracking.pNext = nullptr;
    tracking.xOpen = open;
    if (sqlite3_vfs_register(&tracking, 1) != SQLITE_OK) std::abort();
}

}  // namespace kestrune::testing
