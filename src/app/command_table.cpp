// The one place where commands are listed. Adding a command is one entry:
// its name, then `command(body, argument decoders...)` with the decoders in
// the order the arguments are checked.
#include "app/command_table.hpp"

namespace kestrune {

const CommandTable& command_table() {
    static const CommandTable table{};
    return table;
}

}  // namespace kestrune
