/*
 * Reduces raw grouping and sort expressions to words that could be index columns.
 * index_column_words cuts each candidate down with first_word, then keeps the result if
 * is_plain_name accepts it, so "count(*) DESC" gives "count(*)" and drops out.
 */
#include "database/indexes/index_candidates.hpp"

#include <algorithm>

namespace kestrune {
namespace {

// Length in bytes of the Unicode white-space character at the start of the
// text, or 0. The text comes from parsed JSON and so is valid UTF-8.
std::size_t whitespace_length(std::string_view text) {
    // Reads the first byte unchecked, so the text must not be empty; both loops in first_word test
    // the bounds before they call.
    const auto c = static_cast<unsigned char>(text[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    static constexpr std::string_view kMultiByte[] = {
        "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
        "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
        "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
        "\xE3\x80\x80",
    };
    for (std::string_view space : kMultiByte)
        if (text.starts_with(space)) return space.size();
    return 0;
}

bool is_plain_name(std::string_view word) {
    return std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

}  // namespace

std::string_view first_word(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t skip = whitespace_length(text.substr(start));
        if (skip == 0) break;
        start += skip;
    }
    // Byte steps cannot match inside a character, since a multi-byte space begins with a lead
    // byte, never a continuation byte. For "  time_created DESC", start is 2 and end is 14.
    std::size_t end = start;
    while (end < text.size() && whitespace_length(text.substr(end)) == 0) ++end;
    return text.substr(start, end - start);
}

std::vector<std::string> index_column_words(const std::vector<std::string>& candidates) {
    std::vector<std::string> words;
    for (const std::string& candidate : candidates) {
        const std::string_view word = first_word(candidate);
        // is_plain_name holds for an empty word, so a blank candidate needs its own test.
        if (!word.empty() && is_plain_name(word)) words.emplace_back(word);
    }
    return words;
}

}  // namespace kestrune
