// Splitting a command text into words by the POSIX shell's quoting and
// escaping rules, without any expansion: no variables, no substitutions,
// no globbing.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::tools {

// Fails with "missing closing quote" when the text ends inside quotes.
std::expected<std::vector<std::string>, std::string> split_shell_words(std::string_view text);

}  // namespace kestrune::tools
