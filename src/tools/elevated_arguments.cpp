/*
 * Builds the PowerShell text that opens an elevated console. Each word has its single quotes
 * doubled and is wrapped where needed, then the words are joined with blanks. The prefix ends
 * inside an open single-quoted string, so elevated_argument has to add the quote that closes it.
 */
#include "tools/elevated_arguments.hpp"

#include <array>

namespace kestrune::tools {

namespace {

// UTF-8 forms of the characters that open, close or escape a PowerShell
// single-quoted string.
constexpr std::array<std::string_view, 5> SINGLE_QUOTES{"'", "\u2018", "\u2019", "\u201A", "\u201B"};

}  // namespace

std::string double_powershell_quotes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        bool matched = false;
        for (std::string_view quote : SINGLE_QUOTES) {
            // Compares whole UTF-8 sequences, not single bytes; substr clips at the end of the
            // text, so a sequence cut off there does not match and is copied byte by byte.
            if (text.substr(pos, quote.size()) == quote) {
                out.append(quote).append(quote);
                pos += quote.size();
                matched = true;
                break;
            }
        }
        if (!matched) out.push_back(text[pos++]);
    }
    return out;
}

std::vector<std::string> quote_args(const std::vector<std::string>& words) {
    std::vector<std::string> quoted;
    quoted.reserve(words.size());
    for (const std::string& word : words) {
        std::string copy = double_powershell_quotes(word);
        // Testing the original word is enough, since doubling single quotes adds neither a blank
        // nor a double quote.
        if (word.find_first_of(" \"") != std::string::npos) copy = "\"" + copy + "\"";
        quoted.push_back(std::move(copy));
    }
    return quoted;
}

std::string join_args(const std::vector<std::string>& words) {
    std::string joined;
    bool first = true;
    for (const std::string& word : quote_args(words)) {
        if (!first) joined += ' ';
        joined += word;
        first = false;
    }
    return joined;
}

std::string elevated_argument(const std::vector<std::string>& words) {
    // The words `echo` and `it's` end up as `'/k echo it''s'`, which PowerShell reads back as `/k
    // echo it's`.
    return std::string(ELEVATED_ARGUMENT_PREFIX) + join_args(words) + "'";
}

}  // namespace kestrune::tools
