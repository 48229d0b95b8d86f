#include "database/spine/sealed_temp_files.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "database/spine/sqlcipher.hpp"

namespace kestrune {
namespace {

constexpr std::int64_t kUnit = 4096;  // the plain bytes under one counter
constexpr std::int64_t kCounter = 16;
constexpr std::int64_t kStride = kCounter + kUnit;

// The engine's temporary files; journals and write-ahead logs of the
// databases hold only what SQLCipher has already encrypted.
constexpr int kTemporaryFiles =
    SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TRANSIENT_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL;

sqlite3_vfs* root = nullptr;
sqlite3_vfs sealed_vfs{};
std::array<unsigned char, 32> key{};
// A counter is never zero: a zero counter is a stretch never written (a
// hole the system reads as zeros), whose plain bytes are zeros.
std::atomic<std::uint64_t> next_counter{1};
// What the temporary files of the process hold now, in plain bytes.
std::atomic<std::int64_t> held_bytes{0};

// What those written on this thread hold, within its bound.
struct ThreadBound {
    bool active = false;
    bool reached = false;
    std::int64_t held = 0;
    std::int64_t limit = 0;
};

thread_local ThreadBound thread_bound;

using Counter = std::array<unsigned char, kCounter>;
using Unit = std::array<unsigned char, kUnit>;

struct SealedFile {
    sqlite3_file base;
    sqlite3_file* inner;  // the default layer's file, stored right after this
    std::int64_t size;    // in plain bytes; only this handle changes the file
};

SealedFile& sealed_of(sqlite3_file* file) { return *reinterpret_cast<SealedFile*>(file); }
sqlite3_file* inner_of(sqlite3_file* file) { return sealed_of(file).inner; }

// Takes the file to `size`, counted among what the process's temporary
// files hold and what this thread's do; false, and nothing counted, past
// kMostSealedTempBytes or the thread's bound.
bool resize_within_bound(SealedFile& file, std::int64_t size) {
    const std::int64_t growth = size - file.size;
    if (growth > 0 && thread_bound.active && thread_bound.held + growth > thread_bound.limit) {
        thread_bound.reached = true;
        return false;
    }
    if (growth > 0 && held_bytes.fetch_add(growth) + growth > kMostSealedTempBytes) {
        held_bytes.fetch_sub(growth);
        return false;
    }
    if (growth < 0) held_bytes.fetch_add(growth);
    if (thread_bound.active) thread_bound.held += growth;
    file.size = size;
    return true;
}

// Counter mode encrypts and decrypts alike.
bool apply_key_stream(const Counter& counter, const unsigned char* in, unsigned char* out, std::int64_t size) {
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                 EVP_CIPHER_CTX_free);
    int written = 0;
    return context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_ctr(), nullptr, key.data(), counter.data()) == 1 &&
           EVP_EncryptUpdate(context.get(), out, &written, in, static_cast<int>(size)) == 1;
}

std::int64_t physical_size(std::int64_t logical) {
    const std::int64_t rest = logical % kUnit;
    return logical / kUnit * kStride + (rest > 0 ? kCounter + rest : 0);
}

// The plain bytes of unit `index`, `length` of them stored; zeros after.
int read_unit(sqlite3_file* inner, std::int64_t index, std::int64_t length, Unit& plain) {
    plain.fill(0);
    if (length <= 0) return SQLITE_OK;
    std::array<unsigned char, kStride> stored{};
    if (const int rc = inner->pMethods->xRead(inner, stored.data(), static_cast<int>(kCounter + length),
                                              index * kStride);
        rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
        return rc;
    Counter counter;
    std::copy_n(stored.begin(), kCounter, counter.begin());
    if (std::all_of(counter.begin(), counter.end(), [](unsigned char b) { return b == 0; })) return SQLITE_OK;
    return apply_key_stream(counter, stored.data() + kCounter, plain.data(), length) ? SQLITE_OK : SQLITE_IOERR_READ;
}

// Stores the first `length` plain bytes of unit `index` under a new counter.
int write_unit(sqlite3_file* inner, std::int64_t index, const Unit& plain, std::int64_t length) {
    std::array<unsigned char, kStride> stored{};
    std::uint64_t counter = next_counter.fetch_add(1);
    for (int i = 7; i >= 0; --i, counter >>= 8) stored[static_cast<std::size_t>(i)] = static_cast<unsigned char>(counter);
    Counter iv;
    std::copy_n(stored.begin(), kCounter, iv.begin());
    if (!apply_key_stream(iv, plain.data(), stored.data() + kCounter, length)) return SQLITE_IOERR_WRITE;
    return inner->pMethods->xWrite(inner, stored.data(), static_cast<int>(kCounter + length), index * kStride);
}

// Before the file grows past a last unit that is not whole, that unit is
// stored whole: the bytes after it would otherwise read as the key stream
// of zeros that were never written.
int fill_last_unit(sqlite3_file* inner, std::int64_t size) {
    const std::int64_t rest = size % kUnit;
    if (rest == 0) return SQLITE_OK;
    Unit plain;
    if (const int rc = read_unit(inner, size / kUnit, rest, plain); rc != SQLITE_OK) return rc;
    return write_unit(inner, size / kUnit, plain, kUnit);
}

int sealed_close(sqlite3_file* file) {
    resize_within_bound(sealed_of(file), 0);
    sqlite3_file* inner = inner_of(file);
    return inner->pMethods ? inner->pMethods->xClose(inner) : SQLITE_OK;
}

int sealed_read(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
    sqlite3_file* inner = inner_of(file);
    const std::int64_t size = sealed_of(file).size;
    auto* to = static_cast<unsigned char*>(out);
    Unit plain;
    for (std::int64_t at = offset, end = offset + amount; at < end;) {
        const std::int64_t index = at / kUnit, from = at % kUnit;
        const std::int64_t length = std::clamp<std::int64_t>(size - index * kUnit, 0, kUnit);
        const std::int64_t count = std::min(kUnit - from, end - at);
        if (length <= from) {
            std::memset(to + (at - offset), 0, static_cast<std::size_t>(end - at));
            return SQLITE_IOERR_SHORT_READ;
        }
        if (const int rc = read_unit(inner, index, length, plain); rc != SQLITE_OK) return rc;
        std::memcpy(to + (at - offset), plain.data() + from, static_cast<std::size_t>(count));
        if (from + count > length) {
            std::memset(to + (at - offset) + count, 0, static_cast<std::size_t>(end - at - count));
            return SQLITE_IOERR_SHORT_READ;
        }
        at += count;
    }
    return SQLITE_OK;
}

int sealed_write(sqlite3_file* file, const void* in, int amount, sqlite3_int64 offset) {
    SealedFile& sealed = sealed_of(file);
    sqlite3_file* inner = sealed.inner;
    const std::int64_t size = sealed.size;
    if (!resize_within_bound(sealed, std::max<std::int64_t>(size, offset + amount))) return SQLITE_FULL;
    if (offset / kUnit > size / kUnit)
        if (const int rc = fill_last_unit(inner, size); rc != SQLITE_OK) return rc;
    const auto* from_bytes = static_cast<const unsigned char*>(in);
    Unit plain;
    for (std::int64_t at = offset, end = offset + amount; at < end;) {
        const std::int64_t index = at / kUnit, from = at % kUnit;
        const std::int64_t length = std::clamp<std::int64_t>(size - index * kUnit, 0, kUnit);
        const std::int64_t count = std::min(kUnit - from, end - at);
        // Bytes of the unit that this write leaves as they were.
        if (from > 0 || from + count < length) {
            if (const int rc = read_unit(inner, index, length, plain); rc != SQLITE_OK) return rc;
        } else {
            plain.fill(0);
        }
        std::memcpy(plain.data() + from, from_bytes + (at - offset), static_cast<std::size_t>(count));
        if (const int rc = write_unit(inner, index, plain, std::max(length, from + count)); rc != SQLITE_OK) return rc;
        at += count;
    }
    return SQLITE_OK;
}

int sealed_truncate(sqlite3_file* file, sqlite3_int64 wanted) {
    SealedFile& sealed = sealed_of(file);
    const std::int64_t size = sealed.size;
    if (!resize_within_bound(sealed, wanted)) return SQLITE_FULL;
    if (wanted > size)
        if (const int rc = fill_last_unit(sealed.inner, size); rc != SQLITE_OK) return rc;
    return sealed.inner->pMethods->xTruncate(sealed.inner, physical_size(wanted));
}

int sealed_sync(sqlite3_file* file, int flags) { return inner_of(file)->pMethods->xSync(inner_of(file), flags); }

int sealed_file_size(sqlite3_file* file, sqlite3_int64* size) {
    *size = sealed_of(file).size;
    return SQLITE_OK;
}

int sealed_lock(sqlite3_file* file, int level) { return inner_of(file)->pMethods->xLock(inner_of(file), level); }
int sealed_unlock(sqlite3_file* file, int level) { return inner_of(file)->pMethods->xUnlock(inner_of(file), level); }
int sealed_check_reserved_lock(sqlite3_file* file, int* reserved) {
    return inner_of(file)->pMethods->xCheckReservedLock(inner_of(file), reserved);
}

// None of the hints applies as such to the stored sizes (a size hint would
// grow the file by the stored size and so change the size read back).
int sealed_file_control(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }

int sealed_sector_size(sqlite3_file* file) { return inner_of(file)->pMethods->xSectorSize(inner_of(file)); }

// A write of the stored bytes is no atomic write of the plain ones.
int sealed_device_characteristics(sqlite3_file* file) {
    return inner_of(file)->pMethods->xDeviceCharacteristics(inner_of(file)) & SQLITE_IOCAP_POWERSAFE_OVERWRITE;
}

constexpr sqlite3_io_methods kSealedMethods = {
    .iVersion = 1,
    .xClose = sealed_close,
    .xRead = sealed_read,
    .xWrite = sealed_write,
    .xTruncate = sealed_truncate,
    .xSync = sealed_sync,
    .xFileSize = sealed_file_size,
    .xLock = sealed_lock,
    .xUnlock = sealed_unlock,
    .xCheckReservedLock = sealed_check_reserved_lock,
    .xFileControl = sealed_file_control,
    .xSectorSize = sealed_sector_size,
    .xDeviceCharacteristics = sealed_device_characteristics,
    .xShmMap = nullptr,
    .xShmLock = nullptr,
    .xShmBarrier = nullptr,
    .xShmUnmap = nullptr,
    .xFetch = nullptr,
    .xUnfetch = nullptr,
};

int sealed_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    if ((flags & kTemporaryFiles) == 0) return root->xOpen(root, name, file, flags, out_flags);
    auto* sealed = reinterpret_cast<SealedFile*>(file);
    sealed->base.pMethods = nullptr;
    sealed->inner = reinterpret_cast<sqlite3_file*>(sealed + 1);
    sealed->size = 0;
    if (const int rc = root->xOpen(root, name, sealed->inner, flags, out_flags); rc != SQLITE_OK) return rc;
    // The engine makes its temporary files anew; one left over is emptied.
    if (const int rc = sealed->inner->pMethods->xTruncate(sealed->inner, 0); rc != SQLITE_OK) {
        sealed->inner->pMethods->xClose(sealed->inner);
        return rc;
    }
    sealed->base.pMethods = &kSealedMethods;
    return SQLITE_OK;
}

bool register_sealed_vfs() {
    root = sqlite3_vfs_find(nullptr);
    if (root == nullptr || RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return false;
    sealed_vfs = *root;
    sealed_vfs.zName = "kestrune-sealed-temp";
    sealed_vfs.pNext = nullptr;
    sealed_vfs.szOsFile = static_cast<int>(sizeof(SealedFile)) + root->szOsFile;
    sealed_vfs.xOpen = &sealed_open;
    return sqlite3_vfs_register(&sealed_vfs, 0) == SQLITE_OK;
}

}  // namespace

const char* sealed_temp_vfs() {
    static const bool registered = register_sealed_vfs();
    return registered ? sealed_vfs.zName : nullptr;
}

ScopedTempFileBound::ScopedTempFileBound(std::int64_t bytes)
    : previous_limit_(thread_bound.limit),
      previous_held_(thread_bound.held),
      previous_reached_(thread_bound.reached),
      previous_active_(thread_bound.active) {
    thread_bound = ThreadBound{.active = true, .reached = false, .held = 0, .limit = bytes};
}

ScopedTempFileBound::~ScopedTempFileBound() {
    thread_bound = ThreadBound{.active = previous_active_,
                               .reached = previous_reached_,
                               .held = previous_held_,
                               .limit = previous_limit_};
}

bool ScopedTempFileBound::reached() const { return thread_bound.reached; }

}  // namespace kestrune
