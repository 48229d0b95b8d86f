/*
 * Starts a program with a pipe on its standard input and, if wanted, one on its output, then
 * trades whole lines with it under time limits. Bytes read from the child collect in buffer_ until
 * read_line can cut a line off. A positive pid_ means the child has not been reaped yet; wait
 * resets it, and the destructor kills whatever is left.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <thread>

extern char** environ;

namespace kestrune::testing {

namespace {

// Keyed by the text before '=', so a later entry replaces an earlier one: an inherited "LANG=de"
// and an extra "LANG=C" leave only "LANG=C". An extra "NAME=" sets an empty value and does not
// unset the name.
std::vector<std::string> merged_environment(const std::vector<std::string>& extra) {
    std::map<std::string, std::string> values;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        values[text.substr(0, text.find('='))] = text;
    }
    for (const std::string& text : extra) values[text.substr(0, text.find('='))] = text;
    std::vector<std::string> out;
    for (auto& [name, text] : values) out.push_back(text);
    return out;
}

// The pointers lead into `texts`, which must stay alive and unchanged while they are used. The
// closing null marks the end of the list for posix_spawnp.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           bool capture_output, bool with_errors) {
    int in[2], out[2];
    // Close-on-exec keeps these descriptors out of the child; the copies that dup2 makes on 0, 1
    // and 2 lack the flag and survive.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    if (capture_output) posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (capture_output && with_errors) posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::vector<std::string> args = argv;
    std::vector<std::string> env = merged_environment(environment);
    auto arg_pointers = pointers(args);
    auto env_pointers = pointers(env);
    if (posix_spawnp(&pid_, args[0].c_str(), &actions, nullptr, arg_pointers.data(), env_pointers.data()) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    // While this process held a write end itself, read would never report the end of the output.
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
}

ChildProcess::~ChildProcess() {
    // After a successful wait pid_ is -1, so a process number the system has since given away is
    // not signalled.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
}

void ChildProcess::write_line(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    // A pipe may take only part of the text, so the rest is sent from `done` on.
    while (done < text.size()) {
        const ssize_t n = ::write(input_, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Lines already buffered go out before the clock is looked at: after one read of
        // "a\nb\nc", two calls answer "a" and "b", and "c" waits for its line feed.
        if (const std::size_t newline = buffer_.find('\n'); newline != std::string::npos) {
            std::string line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd fd{output_, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::read(output_, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // A death by signal becomes 128 plus its number, as in a shell: SIGKILL (9) gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

std::string run_and_read(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    ChildProcess child(argv, environment);
    if (!child.started()) return {};
    std::string out;
    while (auto line = child.read_line(std::chrono::seconds(10))) out += *line + "\n";
    // The ten seconds above apply to each line, not to the whole run. A child still running after
    // this wait is killed when `child` goes out of scope.
    child.wait(std::chrono::seconds(10));
    return out;
}

}  // namespace kestrune::testing
