/*
 * Keeps each credential as a file whose name is derived from the target name, so read, write and
 * remove all find the same entry without an index. The store holds only the folder path and no
 * cached contents, which means every call sees the current state of the disk. Failures are
 * returned as errno values with their system text.
 */
#include "platform/host/file_credential_store.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/utf16.hpp"

namespace kestrune::platform {

namespace fs = std::filesystem;

namespace {

std::u16string error_text_of(int error) { return utf8_to_utf16(std::strerror(error)); }

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now, reporting the error that close gives.
    int close() {
        int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

// An empty HOME counts as unset; the user database is asked next, and the root folder is the last
// resort.
fs::path home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return fs::path("/");
}

// Takes the error as a value, so callers must save errno before any cleanup call that could change
// it.
CredentialWriteResult write_failure(int error) {
    return CredentialWriteResult{false, static_cast<std::uint32_t>(error), error_text_of(error)};
}

// Creates the folder and its missing parents; the folder itself is private.
int ensure_private_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder.parent_path(), ec);
    if (ec) return ec.value();
    // Mode 0700 is set at creation only: a folder that already exists is accepted with the
    // permissions it has. Parents made above get the default mode.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    return 0;
}

// write may take only part of the bytes, so the loop continues from where it stopped, and an
// interrupted call is repeated. On false, errno still holds the cause for the caller.
bool write_all(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// Variables that are set but empty are treated as unset. KESTRUNE_CREDENTIAL_DIR is used as it
// stands, while the other bases get the Kestrune subfolders appended.
fs::path default_credential_folder() {
    if (const char* dir = std::getenv("KESTRUNE_CREDENTIAL_DIR"); dir && *dir) return dir;
    fs::path data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        data = xdg;
    else
        data = home_folder() / ".local" / "share";
    return data / "Kestrune" / "credentials";
}

std::string credential_file_name(std::u16string_view target_name) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string utf8 = utf16_to_utf8_lossy(target_name);
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The percent sign is not plain, so it is encoded as well and different UTF-8 names cannot
        // share a file. ".a b" becomes "%2Ea%20b", while the dot in "a.b" stays.
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '_' || c == '-' || (c == '.' && i > 0);
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kDigits[c >> 4]);
            out.push_back(kDigits[c & 0x0F]);
        }
    }
    return out;
}

FileCredentialStore::FileCredentialStore(fs::path folder) : folder_(std::move(folder)) {}

CredentialReadResult FileCredentialStore::read(std::u16string_view target_name) {
    fs::path path = folder_ / credential_file_name(target_name);
    // O_NOFOLLOW makes the open fail when the entry is a symbolic link; that ends as Failed, not
    // NotFound.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    CredentialReadResult result;
    if (fd.get() < 0) {
        // Saved at once, since later calls may overwrite errno. ENOENT is kept apart so that an
        // absent entry can be told from an unreadable one.
        int error = errno;
        result.status = error == ENOENT    ? CredentialReadStatus::NotFound
                        : error == EACCES ? CredentialReadStatus::NoAccess
                                          : CredentialReadStatus::Failed;
        result.error_code = static_cast<std::uint32_t>(error);
        result.error_text = error_text_of(error);
        return result;
    }
    std::uint8_t buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            // Returns a fresh result, so the part of the blob read so far is dropped and not
            // passed off as an entry.
            return CredentialReadResult{CredentialReadStatus::Failed, {},
                                        static_cast<std::uint32_t>(error), error_text_of(error)};
        }
        result.blob.insert(result.blob.end(), buffer, buffer + n);
    }
    result.status = CredentialReadStatus::Found;
    return result;
}

// Written to a temporary file, flushed and renamed over the entry, so a
// reader sees the old blob or the new one, never a part of either.
CredentialWriteResult FileCredentialStore::write(const CredentialRecord& record) {
    if (int error = ensure_private_folder(folder_)) return write_failure(error);
    fs::path target = folder_ / credential_file_name(record.target_name);
    // No entry can have this name: in an encoded name a percent sign is followed by two
    // hexadecimal digits, never by "tmp". The file lies in the same folder because rename cannot
    // cross file systems.
    std::string temp = (folder_ / ("%tmp." + credential_file_name(record.target_name) + ".XXXXXX")).string();

    FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));  // mode 0600
    if (fd.get() < 0) return write_failure(errno);
    // The data must reach the disk before the rename; otherwise a crash could leave the entry's
    // name on an incomplete file.
    if (!write_all(fd.get(), record.blob) || ::fsync(fd.get()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        return write_failure(error);
    }
    // The rename runs only after a successful close. If either fails, the temporary file is
    // removed and the old entry stays untouched.
    if (fd.close() != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        return write_failure(error);
    }
    // Flushing the folder makes the rename itself durable. Its result is ignored, because the new
    // blob is already in place by then.
    FileDescriptor folder(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
    return CredentialWriteResult{true, 0, {}};
}

CredentialWriteResult FileCredentialStore::remove(std::u16string_view target_name) {
    fs::path path = folder_ / credential_file_name(target_name);
    // Removing an entry that does not exist succeeds, so the call can be repeated.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return write_failure(errno);
    return CredentialWriteResult{true, 0, {}};
}

// The folder is worked out from the environment at this point; later changes to the variables do
// not move an existing store.
std::shared_ptr<CredentialBackend> make_system_credential_backend() {
    return std::make_shared<FileCredentialStore>(default_credential_folder());
}

}  // namespace kestrune::platform
