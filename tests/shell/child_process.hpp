// A child process for integration tests: its standard input and output are
// pipes, and it is killed when the object goes away.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kestrune::testing {

class ChildProcess {
public:
    // `environment` entries ("NAME=value") are added to this process's own.
    // Standard output is read through read_line, standard error too with
    // `with_errors`; without `capture_output` both stay this process's own.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
                 bool capture_output = true, bool with_errors = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void write_line(const std::string& line);
    // The next output line, or nothing when none came in time or the output ended.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout);
    // The exit code once the process has ended, or nothing after the timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffer_;
};

// Runs a command to its end and answers its standard output (empty on failure).
std::string run_and_read(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});

}  // namespace kestrune::testing
