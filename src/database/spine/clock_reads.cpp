#include "database/spine/clock_reads.hpp"

#include "database/spine/sealed_temp_files.hpp"
#include "database/spine/sqlcipher.hpp"

namespace kestrune {
namespace {

thread_local bool clock_read = false;

sqlite3_vfs* root = nullptr;
sqlite3_vfs noting{};

int current_time(sqlite3_vfs*, double* now) {
    clock_read = true;
    return root->xCurrentTime(root, now);
}

int current_time_int64(sqlite3_vfs*, sqlite3_int64* now) {
    clock_read = true;
    return root->xCurrentTimeInt64(root, now);
}

// A copy of the layer below (the one that seals temporary files, else the
// default), so that every other call goes to the same functions with the
// same settings (its file objects, its path rules).
bool register_noting_vfs() {
    root = sqlite3_vfs_find(sealed_temp_vfs());
    if (root == nullptr) return false;
    noting = *root;
    noting.zName = "kestrune-clock-noting";
    noting.pNext = nullptr;
    noting.xCurrentTime = &current_time;
    noting.xCurrentTimeInt64 = root->iVersion >= 2 && root->xCurrentTimeInt64 ? &current_time_int64 : nullptr;
    return sqlite3_vfs_register(&noting, 0) == SQLITE_OK;
}

bool noting_registered() {
    static const bool registered = register_noting_vfs();
    return registered;
}

}  // namespace

const char* clock_noting_vfs() { return noting_registered() ? noting.zName : nullptr; }

ClockReads::ClockReads() { clock_read = false; }

bool ClockReads::happened() const { return clock_read || !noting_registered(); }

}  // namespace kestrune
