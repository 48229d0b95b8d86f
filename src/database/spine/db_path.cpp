/*
 * Turns a table name into the path of its database file and puts that file and its folder in place
 * before SQLite opens it. The folder hangs below LOCALAPPDATA or, failing that, below a per-user
 * temporary root. Nothing is kept here between calls, so the path and the checks on its folder
 * agree only while the environment stays the same.
 */
#include "database/spine/db_path.hpp"

#include <cerrno>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "core/utf16.hpp"
#include "platform/environment.hpp"
#include "platform/os_error_text.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <fstream>
#endif

namespace kestrune {

namespace fs = std::filesystem;

namespace {

// The folder under the temporary folder that holds our files when there is
// no LOCALAPPDATA. Off Windows the temporary folder is shared by every user,
// so the files go into a folder of this user's own.
fs::path private_temporary_root() {
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec) temp = "/tmp";
#ifdef _WIN32
    return temp;
#else
    return temp / fmt::format("kestrune-{}", ::getuid());
#endif
}

// LOCALAPPDATA as UTF-8 text; absent when unset or not valid Unicode.
std::optional<std::string> local_app_data() {
    auto value = platform::environment_variable(u"LOCALAPPDATA");
    if (!value) return std::nullopt;
    auto text = utf16_to_utf8(*value, LoneSurrogate::Fail);
    if (!text) return std::nullopt;
    return std::move(*text);
}

// A path built from char8_t text is read as UTF-8; plain char text would be taken in the system's
// narrow encoding on Windows.
fs::path utf8_path(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

#ifndef _WIN32
Status ensure_private_root(const fs::path& root) {
    // A root left by an earlier run gives EEXIST, which passes here; the checks below decide
    // whether that entry is acceptable.
    if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(file_system_error_text(std::error_code(errno, std::generic_category())));
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link fails the S_ISDIR test even when it
    // leads to a folder.
    if (::lstat(root.c_str(), &info) != 0)
        return fail(file_system_error_text(std::error_code(errno, std::generic_category())));
    // The mask keeps the group and other bits: 0755 & 077 is 055 and is refused, 0700 gives 0 and
    // passes.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return fail(fmt::format("{} is not a private folder of this user", root.string()));
    return {};
}
#endif

}  // namespace

bool is_valid_table_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string lower_table_name(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

fs::path db_folder() {
    if (auto base = local_app_data()) return utf8_path(*base) / "Programs" / "Kestrune";
    return private_temporary_root() / "Kestrune";
}

fs::path db_path(std::string_view name) { return db_folder() / (lower_table_name(name) + ".db"); }

Status create_db_folder(const fs::path& file) {
#ifndef _WIN32
    // This must come before create_directories, which would make a missing root with the umask's
    // default permissions instead of 0700.
    if (!local_app_data()) {
        if (auto root = ensure_private_root(private_temporary_root()); !root) return root;
    }
#endif
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return fail(file_system_error_text(ec));
    return {};
}

Status prepare_db_file(const fs::path& file) {
    if (auto folder = create_db_folder(file); !folder) return folder;
#ifndef _WIN32
    if (::chmod(file.parent_path().c_str(), 0700) != 0)
        return fail(file_system_error_text(std::error_code(errno, std::generic_category())));
    // O_EXCL turns an existing file into EEXIST, which counts as success and leaves its content
    // untouched.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    else if (errno != EEXIST)
        return fail(file_system_error_text(std::error_code(errno, std::generic_category())));
    // Best effort: inside the private folder nobody else reaches them anyway.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string name = file.string() + suffix;
        struct stat info {};
        // A companion that does not exist fails stat and is skipped; 0644 & 0700 leaves 0600.
        if (::stat(name.c_str(), &info) == 0 && (info.st_mode & 077) != 0) ::chmod(name.c_str(), info.st_mode & 0700);
    }
#else
    std::error_code ec;
    // Opening the stream would truncate an existing database, hence the test first.
    if (!fs::exists(file, ec)) {
        std::ofstream created(file, std::ios::binary);
        if (!created) return fail(file_system_error_text(std::error_code(errno, std::generic_category())));
    }
#endif
    return {};
}

std::string file_system_error_text(const std::error_code& error) {
    return platform::describe_os_error(error.message(), error.value());
}

}  // namespace kestrune
