// Reads a PowerShell single-quoted string the way PowerShell's tokenizer does,
// so tests can check that a built command cannot break out of its string.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::tools::testing {

// Length of the single-quote character (any of the five PowerShell accepts)
// at `pos`, or 0.
inline std::size_t single_quote_at(std::string_view text, std::size_t pos) {
    static constexpr std::array<std::string_view, 5> quotes{"'", "\u2018", "\u2019", "\u201A", "\u201B"};
    for (std::string_view quote : quotes)
        if (text.substr(pos, quote.size()) == quote) return quote.size();
    return 0;
}

struct SingleQuoted {
    std::string content;
    std::size_t end;  // just past the closing quote
};

// The string that opens at `pos`: a quote character followed by another
// stands for the first of the two; any other quote character closes it.
inline std::optional<SingleQuoted> read_single_quoted(std::string_view text, std::size_t pos) {
    std::size_t open = single_quote_at(text, pos);
    if (open == 0) return std::nullopt;
    pos += open;
    std::string content;
    while (pos < text.size()) {
        if (std::size_t quote = single_quote_at(text, pos)) {
            std::size_t second = single_quote_at(text, pos + quote);
            if (second == 0) return SingleQuoted{content, pos + quote};
            content.append(text.substr(pos, quote));
            pos += quote + second;
        } else {
            content.push_back(text[pos++]);
        }
    }
    return std::nullopt;
}

}  // namespace kestrune::tools::testing
