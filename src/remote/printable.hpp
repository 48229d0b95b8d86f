// Text from the server made safe to print: control characters (C0, DEL and
// C1) become escapes ("\n", "\t", "\r", "\u{1b}"), so a reply cannot move the
// cursor, rewrite earlier lines or send commands to a terminal.
#pragma once

#include <string>
#include <string_view>

namespace kestrune::remote {

std::string escape_control_characters(std::string_view text);

}  // namespace kestrune::remote
