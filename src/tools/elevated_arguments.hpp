// The command text of the elevated launch. It travels inside a PowerShell
// single-quoted string, so nothing in it may end that string early.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrune::tools {

inline constexpr std::string_view ELEVATED_ARGUMENT_PREFIX = "Start-Process cmd -Verb RunAs -ArgumentList '/k ";

// Doubles every character that PowerShell reads as a single quote: the
// apostrophe and U+2018, U+2019, U+201A, U+201B. Inside a single-quoted
// string each doubled one stands for itself.
std::string double_powershell_quotes(std::string_view text);

// Each word with its single quotes doubled; a word holding a blank or a
// double quote is wrapped in double quotes, which group it for the console
// interpreter and mean nothing to PowerShell inside the string.
std::vector<std::string> quote_args(const std::vector<std::string>& words);

// quote_args of the words, joined with single blanks.
std::string join_args(const std::vector<std::string>& words);

// The whole -Command argument: prefix, joined words, closing quote.
std::string elevated_argument(const std::vector<std::string>& words);

}  // namespace kestrune::tools
