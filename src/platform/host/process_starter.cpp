#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/host/host_process_starter.hpp"
#include "platform/launch_text.hpp"
#include "platform/os_error_text.hpp"
#include "platform/program_lookup.hpp"

extern char** environ;

namespace kestrune::platform {

namespace {

bool is_executable_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

class SpawnFileActions {
public:
    SpawnFileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnFileActions() {
        if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

Status spawn_error(int code) { return fail(describe_os_error(std::strerror(code), code)); }

}  // namespace

HostProcessStarter::HostProcessStarter(std::vector<std::string> folders) : folders_(std::move(folders)) {}

Status HostProcessStarter::start_detached(const std::string& program, const std::vector<std::string>& arguments) {
    if (auto checked = check_no_nul(program, arguments); !checked) return checked;
    std::optional<std::string> path = find_program(program, folders_, '/', is_executable_file);
    if (!path) return fail("program not found");

    // Like the Windows command line, the child sees the bare name first.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnFileActions actions;
    if (!actions.ok()) return spawn_error(ENOMEM);
    // Only the standard streams go to the child.
    if (int rc = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3); rc != 0) return spawn_error(rc);

    pid_t pid = 0;
    if (int rc = ::posix_spawn(&pid, path->c_str(), actions.get(), nullptr, argv.data(), environ); rc != 0)
        return spawn_error(rc);

    // Nobody reads the exit code, but someone must collect it or the child
    // stays behind as a zombie. The child runs either way, so a reaper that
    // cannot start does not make the start a failure.
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) == -1 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
    }
    return {};
}

std::vector<std::string> host_lookup_folders() {
    if (const char* configured = std::getenv("KESTRUNE_PROGRAM_FOLDERS")) return split_search_path(configured, ':');
    if (const char* path = std::getenv("PATH")) return split_search_path(path, ':');
    return {};
}

ProcessStarter& system_process_starter() {
    // The folders are read at each start so a changed setting takes effect.
    class EnvironmentStarter final : public ProcessStarter {
    public:
        Status start_detached(const std::string& program, const std::vector<std::string>& arguments) override {
            return HostProcessStarter(host_lookup_folders()).start_detached(program, arguments);
        }
    };
    static EnvironmentStarter starter;
    return starter;
}

}  // namespace kestrune::platform
