// Splits the arguments part of a Windows command line the way the standard
// argument parser does, so tests can check that a built line reads back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrune::platform::testing {

inline std::vector<std::string> parse_windows_arguments(std::string_view line) {
    std::vector<std::string> arguments;
    std::size_t pos = 0;
    while (true) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        if (pos == line.size()) return arguments;
        std::string argument;
        bool quoted = false;
        while (pos < line.size() && (quoted || (line[pos] != ' ' && line[pos] != '\t'))) {
            std::size_t backslashes = 0;
            while (pos < line.size() && line[pos] == '\\') ++backslashes, ++pos;
            if (pos < line.size() && line[pos] == '"') {
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument.push_back('"');
                } else if (quoted && pos + 1 < line.size() && line[pos + 1] == '"') {
                    argument.push_back('"');  // a doubled quote inside quotes
                    ++pos;
                } else {
                    quoted = !quoted;
                }
                ++pos;
            } else {
                argument.append(backslashes, '\\');
                if (backslashes == 0 && pos < line.size()) argument.push_back(line[pos++]);
            }
        }
        arguments.push_back(std::move(argument));
    }
}

}  // namespace kestrune::platform::testing
