// Starting a program as a separate process that the caller lets go of at once.
#pragma once

#include <string>
#include <vector>

#include "core/result.hpp"

namespace kestrune::platform {

class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;

    // Looks the bare program name up in the starter's folders and starts it
    // with the arguments. The child gets this process's standard input,
    // output and error and no other handle; nobody waits for it. The error
    // is the cause alone: "program not found", "nul byte found in provided
    // data" or "<system message> (os error <code>)".
    virtual Status start_detached(const std::string& program,
                                  const std::vector<std::string>& arguments) = 0;
};

// The starter of this machine, shared by every caller.
ProcessStarter& system_process_starter();

}  // namespace kestrune::platform
