// The one place where commands are listed. Adding a command is one entry:
// its name, then `command(body, argument decoders...)` with the decoders in
// the order the arguments are checked.
#include "app/command_table.hpp"

#include "database/commands.hpp"

namespace kestrune {

const CommandTable& command_table() {
    static const CommandTable table{
        {"set_user_preference", command(set_user_preference, string_arg("key"), string_arg("value"))},
        {"get_all_user_preferences", command(get_all_user_preferences)},
    };
    return table;
}

}  // namespace kestrune
