// The answer of a tool launch. Nothing of the child is captured, so a
// successful start answers empty texts and exit code 0.
#pragma once

#include <cstdint>
#include <string>

namespace kestrune::tools {

// `stdout` and `stderr` are macros of the C library, hence the longer names;
// the JSON keys are "stdout", "stderr" and "exit_code".
struct CommandOutput {
    std::string stdout_text;
    std::string stderr_text;
    std::int32_t exit_code = 0;
};

// {"stdout":...,"stderr":...,"exit_code":...} in this key order.
std::string command_output_json(const CommandOutput& output);

}  // namespace kestrune::tools
