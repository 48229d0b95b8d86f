// A statement run by the engine alone: Debian's stock sqlcipher shell on the
// same file, timed by the shell's own timer around the statement only.
//
// Each run is a new shell process, so its page cache starts empty, as a
// pooled connection's does after another connection's commit; the key is
// derived and the schema read before the timer starts. The shell gets the
// product's memory settings (temp_store MEMORY, where its own build writes
// sorts to files; the same 256 MiB soft heap limit) and the same parameter
// values, bound (through the shell's parameter table) rather than written
// into the text, so the engine plans exactly the product's statement. Rows
// are formatted as the shell's list mode and written to /dev/null. The
// timer reads the clock in whole milliseconds.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::bench {

class EngineShell {
public:
    // The table's file and its 64-digit hex passphrase.
    EngineShell(std::filesystem::path database, std::string passphrase);
    EngineShell(const EngineShell&) = delete;
    EngineShell& operator=(const EngineShell&) = delete;
    ~EngineShell();

    // The statement's time in milliseconds, in a new shell process; ends the
    // process with the shell's output when the shell fails.
    double fresh_run_ms(const std::string& sql, const std::vector<nlohmann::json>& parameters);

private:
    std::filesystem::path database_;
    std::string passphrase_;
    std::filesystem::path output_;  // the shell's own output, read back after each run
};

// The passphrase of the event table's file, as the product's connections use it.
std::string event_table_passphrase();

}  // namespace kestrune::bench
