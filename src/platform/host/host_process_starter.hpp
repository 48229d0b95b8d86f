// This machine's stand-in for starting a tool: posix_spawn over a list of
// lookup folders in place of the Windows search order.
#pragma once

#include <string>
#include <vector>

#include "platform/process_start.hpp"

namespace kestrune::platform {

class HostProcessStarter final : public ProcessStarter {
public:
    explicit HostProcessStarter(std::vector<std::string> folders);

    Status start_detached(const std::string& program, const std::vector<std::string>& arguments) override;

private:
    std::vector<std::string> folders_;
};

// The lookup folders of this machine: the colon-separated list in
// KESTRUNE_PROGRAM_FOLDERS when set, else those of PATH.
std::vector<std::string> host_lookup_folders();

}  // namespace kestrune::platform
