// The one place where commands are listed. Adding a command is one entry:
// its name, then `command(body, argument decoders...)` with the decoders in
// the order the arguments are checked.
#include "app/command_table.hpp"

#include "app/query_commands.hpp"

namespace kestrune {

const CommandTable& command_table() {
    static const CommandTable table{
        {"get_table_data", command(get_table_data, json_arg("options", decode_query_options_arg))},
        {"get_alert_data", command(get_alert_data)},
    };
    return table;
}

}  // namespace kestrune
