#include "database/spine/file_keys.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "core/encoding.hpp"
#include "database/spine/connection.hpp"
#include "database/spine/sqlcipher.hpp"
#include "database/spine/wipe.hpp"

namespace kestrune {
namespace {

// SQLCipher 4's defaults; the files must stay exactly as the passphrase makes them.
constexpr int kKdfIterations = 256000;
using Salt = std::array<std::uint8_t, 16>;
using PageKey = std::array<std::uint8_t, 32>;
using Digest = std::array<std::uint8_t, 32>;

// What was derived for one file. The passphrase is kept only as a digest, to
// notice a changed passphrase.
struct DerivedKey {
    Salt salt{};
    Digest passphrase_digest{};
    PageKey key{};

    DerivedKey() = default;
    DerivedKey(const DerivedKey&) = delete;
    DerivedKey& operator=(const DerivedKey&) = delete;
    ~DerivedKey() { OPENSSL_cleanse(key.data(), key.size()); }
};

// One file: its lock is held while its key is derived, so that everyone
// else who needs that key waits for the one derivation.
struct FileSlot {
    std::mutex mutex;
    std::unique_ptr<DerivedKey> derived;
};

class FileKeys {
public:
    static FileKeys& shared() {
        // Never destroyed: detached threads may still key connections at exit.
        static auto* keys = new FileKeys;
        return *keys;
    }

    // The raw-key form "x'{key}{salt}'" for the file (SQLite's full path name).
    Result<std::string> raw_key(const std::string& file, const std::optional<Salt>& stored_salt,
                                std::string_view passphrase) {
        Digest digest{};
        if (EVP_Digest(passphrase.data(), passphrase.size(), digest.data(), nullptr, EVP_sha256(), nullptr) != 1)
            return fail("deriving the database key: digest failed");
        FileSlot& slot = slot_for(file);
        std::lock_guard lock(slot.mutex);
        const DerivedKey* known = slot.derived.get();
        const bool usable = known && CRYPTO_memcmp(known->passphrase_digest.data(), digest.data(), digest.size()) == 0 &&
                            (!stored_salt || *stored_salt == known->salt);
        if (!usable) {
            auto derived = derive(stored_salt, passphrase, digest);
            if (!derived) return std::unexpected(derived.error());
            slot.derived = std::move(*derived);
        }
        std::string text = "x'" + hex_lower(slot.derived->key) + hex_lower(slot.derived->salt) + "'";
        return text;
    }

private:
    FileSlot& slot_for(const std::string& file) {
        std::lock_guard lock(mutex_);
        auto& slot = slots_[file];
        if (!slot) slot = std::make_unique<FileSlot>();
        return *slot;
    }

    static Result<std::unique_ptr<DerivedKey>> derive(const std::optional<Salt>& stored_salt,
                                                      std::string_view passphrase, const Digest& digest) {
        auto derived = std::make_unique<DerivedKey>();
        derived->passphrase_digest = digest;
        if (stored_salt) {
            derived->salt = *stored_salt;
        } else if (RAND_bytes(derived->salt.data(), static_cast<int>(derived->salt.size())) != 1) {
            return fail("deriving the database key: no random salt");
        }
        if (PKCS5_PBKDF2_HMAC(passphrase.data(), static_cast<int>(passphrase.size()), derived->salt.data(),
                              static_cast<int>(derived->salt.size()), kKdfIterations, EVP_sha512(),
                              static_cast<int>(derived->key.size()), derived->key.data()) != 1)
            return fail("deriving the database key: PBKDF2 failed");
        return derived;
    }

    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<FileSlot>> slots_;
};

// The salt in the file's first 16 bytes, read as SQLCipher reads it: through
// the connection's own file handle. (A second handle of ours on the file
// would drop the process's POSIX locks on it when closed.) None while the
// file is missing or empty.
std::optional<Salt> stored_salt(sqlite3* db) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return std::nullopt;
    Salt salt{};
    if (file->pMethods->xRead(file, salt.data(), static_cast<int>(salt.size()), 0) != SQLITE_OK) return std::nullopt;
    return salt;
}

// The name SQLite gives the file (its full path name), by which the
// connections find its key.
std::string full_path_name(const std::filesystem::path& path) {
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    const std::u8string name = path.u8string();
    std::string full(static_cast<std::size_t>(vfs->mxPathname) + 1, '\0');
    if (vfs->xFullPathname(vfs, reinterpret_cast<const char*>(name.c_str()), static_cast<int>(full.size()),
                           full.data()) != SQLITE_OK)
        return std::string(reinterpret_cast<const char*>(name.c_str()));
    full.resize(full.find('\0'));
    return full;
}

Status set_key(sqlite3* db, std::string_view key) {
    if (sqlite3_key_v2(db, "main", key.data(), static_cast<int>(key.size())) != SQLITE_OK)
        return fail(sqlite3_errmsg(db));
    return {};
}

void derive_file_key(const std::filesystem::path& path, std::string_view passphrase) {
    std::optional<Salt> salt;
    // Read-only: a missing file stays missing.
    if (auto connection = Connection::open(path, SQLITE_OPEN_READONLY)) salt = stored_salt(connection->handle());
    if (auto key = FileKeys::shared().raw_key(full_path_name(path), salt, passphrase)) wipe(*key);
}

}  // namespace

Status key_connection(sqlite3* db, std::string_view passphrase) {
    const char* file = sqlite3_db_filename(db, "main");
    if (!file || !*file) return set_key(db, passphrase);
    auto key = FileKeys::shared().raw_key(file, stored_salt(db), passphrase);
    if (!key) return std::unexpected(key.error());
    Status keyed = set_key(db, *key);
    wipe(*key);
    return keyed;
}

void derive_file_keys(const std::vector<std::filesystem::path>& files, std::string_view passphrase) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++) derive_file_key(files[i], passphrase);
    };
    const std::size_t cores = std::max(2u, std::thread::hardware_concurrency());
    std::vector<std::thread> helpers;
    try {
        while (helpers.size() + 1 < std::min(cores, files.size())) helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads: the rest of the work is done by those that started.
    }
    work();
    for (auto& helper : helpers) helper.join();
}

}  // namespace kestrune
