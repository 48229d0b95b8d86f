#include "platform/command_line.hpp"

namespace kestrune::platform {

namespace {

void append_argument(std::string& line, std::string_view argument) {
    bool quoted = argument.empty() || argument.find_first_of(" \t") != std::string_view::npos;
    if (quoted) line += '"';
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a double quote.
        std::size_t written = c == '"' ? backslashes * 2 + 1 : backslashes;
        line.append(written, '\\');
        backslashes = 0;
        line += c;
    }
    // The closing quote would turn trailing backslashes into escapes as well.
    line.append(quoted ? backslashes * 2 : backslashes, '\\');
    if (quoted) line += '"';
}

}  // namespace

std::string build_command_line(std::string_view program, const std::vector<std::string>& arguments) {
    std::string line = "\"";
    line += program;
    line += '"';
    for (const std::string& argument : arguments) {
        line += ' ';
        append_argument(line, argument);
    }
    return line;
}

}  // namespace kestrune::platform
