// The application's named commands: each name with its handler.
#pragma once

#include <string_view>
#include <vector>

#include "app/command.hpp"

namespace kestrune {

struct CommandEntry {
    std::string_view name;
    CommandHandler handler;
};

using CommandTable = std::vector<CommandEntry>;

// Every command the pages may invoke; lives as long as the process.
const CommandTable& command_table();

}  // namespace kestrune
