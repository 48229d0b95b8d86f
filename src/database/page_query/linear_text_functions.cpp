#include "database/page_query/linear_text_functions.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "database/spine/sqlcipher.hpp"

namespace kestrune {
namespace {

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// An argument's bytes: as text, or as a blob when `as_blob`. Null when the
// value is NULL (or no memory was left to convert it).
const char* argument_bytes(sqlite3_value* value, bool as_blob, std::size_t& size) {
    const void* data = as_blob ? sqlite3_value_blob(value) : sqlite3_value_text(value);
    size = static_cast<std::size_t>(sqlite3_value_bytes(value));
    if (data == nullptr && as_blob && sqlite3_value_type(value) == SQLITE_BLOB) return "";  // an empty blob
    return static_cast<const char*>(data);
}

// Finds a needle in texts in time proportional to their lengths whatever
// they hold: a short needle directly (at most its length per place), a
// long one by Knuth-Morris-Pratt.
class TextSearch {
public:
    explicit TextSearch(std::string_view needle) : needle_(needle) {
        if (needle.size() <= kShortNeedle) return;
        // The length of the longest proper prefix of needle[0..i] that also ends it.
        fallback_.resize(needle.size());
        for (std::uint32_t i = 1, k = 0; i < needle.size(); ++i) {
            while (k > 0 && needle[i] != needle[k]) k = fallback_[k - 1];
            if (needle[i] == needle[k]) ++k;
            fallback_[i] = k;
        }
    }

    // The first place at or after `from`; npos when there is none.
    std::size_t find(std::string_view haystack, std::size_t from) const {
        if (needle_.size() <= kShortNeedle) return haystack.find(needle_, from);
        for (std::size_t i = from, k = 0; i < haystack.size(); ++i) {
            while (k > 0 && haystack[i] != needle_[k]) k = fallback_[k - 1];
            if (haystack[i] == needle_[k]) ++k;
            if (k == needle_.size()) return i + 1 - k;
        }
        return std::string_view::npos;
    }

private:
    static constexpr std::size_t kShortNeedle = 64;
    std::string_view needle_;
    std::vector<std::uint32_t> fallback_;  // values fit: no text is longer than the length limit
};

bool fits_length_limit(sqlite3_context* context, std::size_t size) {
    return size <= static_cast<std::size_t>(sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LENGTH, -1));
}

void result_text(sqlite3_context* context, std::string_view text) {
    if (!fits_length_limit(context, text.size())) return sqlite3_result_error_toobig(context);
    sqlite3_result_text64(context, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// instr(X, Y): the place of Y's first occurrence in X from 1, in bytes when
// both are blobs, else in characters; 0 when there is none; NULL with a NULL.
void instr_function(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) return;
    const bool blobs = sqlite3_value_type(argv[0]) == SQLITE_BLOB && sqlite3_value_type(argv[1]) == SQLITE_BLOB;
    std::size_t haystack_size = 0, needle_size = 0;
    const char* haystack = argument_bytes(argv[0], blobs, haystack_size);
    const char* needle = argument_bytes(argv[1], blobs, needle_size);
    if (haystack == nullptr || needle == nullptr) return sqlite3_result_error_nomem(context);
    const std::string_view text(haystack, haystack_size);
    const std::size_t at = TextSearch(std::string_view(needle, needle_size)).find(text, 0);
    if (at == std::string_view::npos) return sqlite3_result_int64(context, 0);
    const auto before = text.substr(0, at);
    const auto place = blobs ? at : static_cast<std::size_t>(std::count_if(before.begin(), before.end(), [](char c) {
        return !is_continuation_byte(c);
    }));
    sqlite3_result_int64(context, static_cast<sqlite3_int64>(place) + 1);
}

// replace(X, Y, Z): X as text with every occurrence of Y replaced by Z, left
// to right; X itself when Y is empty; NULL with a NULL.
void replace_function(sqlite3_context* context, int, sqlite3_value** argv) {
    std::size_t text_size = 0, pattern_size = 0, replacement_size = 0;
    const char* text = argument_bytes(argv[0], false, text_size);
    if (text == nullptr) return;
    const char* pattern = argument_bytes(argv[1], false, pattern_size);
    if (pattern == nullptr) return;
    if (pattern[0] == '\0') return result_text(context, std::string_view(text, text_size));
    const char* replacement = argument_bytes(argv[2], false, replacement_size);
    if (replacement == nullptr) return;

    const std::string_view whole(text, text_size), from(pattern, pattern_size), to(replacement, replacement_size);
    const TextSearch search(from);
    std::string out;
    for (std::size_t rest = 0;;) {
        const std::size_t found = search.find(whole, rest);
        const std::size_t kept = (found == std::string_view::npos ? whole.size() : found) - rest;
        const std::size_t added = found == std::string_view::npos ? 0 : to.size();
        if (!fits_length_limit(context, out.size() + kept + added)) return sqlite3_result_error_toobig(context);
        out.append(whole.substr(rest, kept));
        if (found == std::string_view::npos) break;
        out.append(to);
        rest = found + from.size();
    }
    result_text(context, out);
}

enum class TrimSide { Both, Left, Right };

// trim(X, Y), ltrim(X, Y), rtrim(X, Y): X as text without the characters of
// Y at its start, its end or both; NULL with a NULL.
template <TrimSide side>
void trim_function(sqlite3_context* context, int, sqlite3_value** argv) {
    std::size_t text_size = 0, set_size = 0;
    const char* text = argument_bytes(argv[0], false, text_size);
    if (text == nullptr) return;
    const char* set = argument_bytes(argv[1], false, set_size);
    if (set == nullptr) return;

    // A character is a byte with the continuation bytes after it.
    const auto character_at = [](std::string_view s, std::size_t at) {
        std::size_t end = at + 1;
        while (end < s.size() && is_continuation_byte(s[end])) ++end;
        return s.substr(at, end - at);
    };
    const std::string_view set_text(set, set_size);
    std::unordered_set<std::string_view> characters;
    for (std::size_t at = 0; at < set_text.size();) {
        const std::string_view character = character_at(set_text, at);
        characters.insert(character);
        at += character.size();
    }

    std::string_view trimmed(text, text_size);
    if (side != TrimSide::Right) {
        while (!trimmed.empty()) {
            const auto first = character_at(trimmed, 0);
            if (!characters.contains(first)) break;
            trimmed.remove_prefix(first.size());
        }
    }
    if (side != TrimSide::Left) {
        while (!trimmed.empty()) {
            std::size_t start = trimmed.size() - 1;
            while (start > 0 && is_continuation_byte(trimmed[start])) --start;
            if (!characters.contains(trimmed.substr(start))) break;
            trimmed.remove_suffix(trimmed.size() - start);
        }
    }
    result_text(context, trimmed);
}

using Function = void (*)(sqlite3_context*, int, sqlite3_value**);

struct Replacement {
    const char* name;
    int arguments;
    Function function;
};

constexpr Replacement kReplacements[] = {
    {"instr", 2, instr_function},
    {"replace", 3, replace_function},
    {"trim", 2, trim_function<TrimSide::Both>},
    {"ltrim", 2, trim_function<TrimSide::Left>},
    {"rtrim", 2, trim_function<TrimSide::Right>},
};

constexpr char kInstalledMark[] = "kestrune linear text functions";

}  // namespace

void use_linear_text_functions(sqlite3* db) {
    static int installed = 1;
    if (sqlite3_get_clientdata(db, kInstalledMark) != nullptr) return;
    constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    for (const Replacement& r : kReplacements)
        if (sqlite3_create_function_v2(db, r.name, r.arguments, kFlags, nullptr, r.function, nullptr, nullptr,
                                       nullptr) != SQLITE_OK)
            return;
    sqlite3_set_clientdata(db, kInstalledMark, &installed, nullptr);
}

}  // namespace kestrune
