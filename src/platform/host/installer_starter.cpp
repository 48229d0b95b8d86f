// This machine's stand-in: a 0700 folder from mkdtemp under the temporary
// folder, the package written there as an owner-only executable, and a
// process in a session of its own with its standard streams on /dev/null.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/installer_start.hpp"
#include "platform/os_error_text.hpp"

extern char** environ;

namespace kestrune::platform {

namespace {

Status step_failed(std::string_view step, int code) {
    return fail(std::string(step) + ": " + describe_os_error(std::strerror(code), code));
}

// Removes the folder and what is in it, unless the installer started from it.
class PrivateFolder {
public:
    explicit PrivateFolder(std::filesystem::path path) : path_(std::move(path)) {}
    ~PrivateFolder() {
        std::error_code ignored;
        if (!kept_) std::filesystem::remove_all(path_, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    std::filesystem::path path_;
    bool kept_ = false;
};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Closing reports the last write error of some file systems.
    int close() {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

class SpawnSettings {
public:
    SpawnSettings() {
        ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
        ok_ = ::posix_spawnattr_init(&attributes_) == 0 && ok_;
    }
    ~SpawnSettings() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    // A session of its own, so that the installer outlives this process and
    // its terminal; no stream or other descriptor of this process goes along.
    int detach() {
        if (!ok_) return ENOMEM;
        if (int rc = ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSID); rc != 0) return rc;
        for (int stream : {0, 1, 2})
            if (int rc = ::posix_spawn_file_actions_addopen(&actions_, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY, 0);
                rc != 0)
                return rc;
        return ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    bool ok_ = false;
};

Status write_all(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
    if (file.get() < 0) return step_failed(kInstallerWriteFailed, errno);
    while (!bytes.empty()) {
        const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return step_failed(kInstallerWriteFailed, errno);
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    if (file.close() != 0) return step_failed(kInstallerWriteFailed, errno);
    return {};
}

class HostInstallerStarter final : public InstallerStarter {
public:
    Status start_installer(std::span<const std::uint8_t> package, const std::string& file_stem) override {
        std::error_code error;
        const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
        if (error) return step_failed(kInstallerFolderFailed, error.value());
        std::string pattern = (temporary / "kestrune-update-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return step_failed(kInstallerFolderFailed, errno);
        PrivateFolder folder(pattern);

        const std::filesystem::path program = folder.path() / file_stem;
        if (auto written = write_all(program, package); !written) return written;

        SpawnSettings settings;
        if (int rc = settings.detach(); rc != 0) return step_failed(kInstallerStartFailed, rc);
        std::string path = program.string();
        char* argv[] = {path.data(), nullptr};
        pid_t pid = 0;
        // glibc reports a failed exec here, so success means the installer runs.
        if (int rc = ::posix_spawn(&pid, path.c_str(), settings.actions(), settings.attributes(), argv, environ);
            rc != 0)
            return step_failed(kInstallerStartFailed, rc);
        folder.keep();
        return {};
    }
};

}  // namespace

InstallerStarter& system_installer_starter() {
    static HostInstallerStarter starter;
    return starter;
}

std::string_view installer_package_target() { return "linux-x86_64"; }

}  // namespace kestrune::platform
