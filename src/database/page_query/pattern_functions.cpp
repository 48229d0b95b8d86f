#include "database/page_query/pattern_functions.hpp"

#include <cstdint>
#include <cstring>

#include "database/page_query/page_query_clock.hpp"
#include "database/spine/sqlcipher.hpp"

namespace kestrune {
namespace {

using Byte = unsigned char;

// How a pattern reads: its wildcards ('*' and '?', or '%' and '_'; 0 where
// LIKE's ESCAPE character took one), GLOB's '[' classes, and whether ASCII
// letters match either case.
struct PatternRules {
    char32_t match_all;
    char32_t match_one;
    char32_t match_set;
    bool no_case;
};

constexpr PatternRules kGlobRules{U'*', U'?', U'[', false};
constexpr PatternRules kLikeRules{U'%', U'_', 0, true};

// The value bits of a leading byte 0xC0..0xFF, as the engine reads them.
constexpr Byte kLeadingBits[64] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00,
};

// One character of a zero-terminated text, read as the engine reads UTF-8:
// any number of continuation bytes after a leading byte, a stray
// continuation byte as itself, and U+FFFD for an overlong ASCII character, a
// surrogate or U+xxFFFE/U+xxFFFF. The terminating zero reads as 0.
[[gnu::noinline]] char32_t read_multibyte_character(const Byte*& text) {
    std::uint32_t c = kLeadingBits[*text++ - 0xC0];
    while ((*text & 0xC0) == 0x80) c = (c << 6) + (0x3F & *text++);
    if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE) c = 0xFFFD;
    return c;
}

inline char32_t read_character(const Byte*& text) {
    if (*text < 0xC0) return *text++;
    return read_multibyte_character(text);
}

void skip_character(const Byte*& text) {
    if (*text++ >= 0xC0)
        while ((*text & 0xC0) == 0x80) ++text;
}

// The engine's count of characters in an ESCAPE text.
int character_count(const Byte* text) {
    int count = 0;
    while (*text != 0) {
        skip_character(text);
        ++count;
    }
    return count;
}

constexpr std::uint32_t lower_ascii(std::uint32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
constexpr std::uint32_t upper_ascii(std::uint32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

enum class Match {
    Yes,
    No,
    NoWildcardMatch,  // no match even with the wildcards moved: the caller stops trying
    Stopped,          // the deadline passed
};

// The engine's pattern comparison, step for step, so that every answer is
// its own. Work counts on the clock where the pattern is tried at another
// place of the text: one for each character passed over, and the pattern's
// length for each try (what a try compares at most before it tries places of
// its own, which count for themselves).
class PatternMatcher {
public:
    // `other` is the ESCAPE character for LIKE (0 without one), '[' for GLOB.
    PatternMatcher(const PatternRules& rules, char32_t other, std::size_t pattern_size, PageQueryClock& clock)
        : rules_(rules), other_(other), try_work_(pattern_size + 1), clock_(clock) {}

    Match compare(const Byte* pattern, const Byte* text) const {
        const char32_t match_all = rules_.match_all, match_one = rules_.match_one;
        const Byte* escaped = nullptr;  // just past the last escaped pattern character
        char32_t c, c2;
        while ((c = read_character(pattern)) != 0) {
            if (c == match_all) {
                // Several wildcards in a row: each '?' still takes one character.
                while ((c = read_character(pattern)) == match_all || (c == match_one && match_one != 0))
                    if (c == match_one && read_character(text) == 0) return Match::NoWildcardMatch;
                if (c == 0) return Match::Yes;
                if (c == other_) {
                    if (rules_.match_set == 0) {
                        c = read_character(pattern);
                        if (c == 0) return Match::NoWildcardMatch;
                    } else {
                        // A class right after the wildcard: try it at every place.
                        while (*text != 0) {
                            if (clock_.spend(try_work_)) return Match::Stopped;
                            const Match tail = compare(pattern - 1, text);
                            if (tail != Match::No) return tail;
                            skip_character(text);
                        }
                        return Match::NoWildcardMatch;
                    }
                }
                // Try the rest of the pattern after each place that holds `c`.
                if (c < 0x80) {
                    char stop[3] = {static_cast<char>(c), 0, 0};
                    if (rules_.no_case) {
                        stop[0] = static_cast<char>(upper_ascii(c));
                        stop[1] = static_cast<char>(lower_ascii(c));
                    }
                    while (true) {
                        const std::size_t skipped = std::strcspn(reinterpret_cast<const char*>(text), stop);
                        if (clock_.spend(skipped + try_work_)) return Match::Stopped;
                        text += skipped;
                        if (*text == 0) break;
                        ++text;
                        const Match tail = compare(pattern, text);
                        if (tail != Match::No) return tail;
                    }
                } else {
                    std::size_t passed = 0;  // counted here, on the clock before each try and at the end
                    while ((c2 = read_character(text)) != 0) {
                        ++passed;
                        if (c2 != c) continue;
                        if (clock_.spend(passed + try_work_)) return Match::Stopped;
                        passed = 0;
                        const Match tail = compare(pattern, text);
                        if (tail != Match::No) return tail;
                    }
                    if (clock_.spend(passed)) return Match::Stopped;
                }
                return Match::NoWildcardMatch;
            }
            if (c == other_) {
                if (rules_.match_set == 0) {
                    c = read_character(pattern);
                    if (c == 0) return Match::No;
                    escaped = pattern;
                } else {
                    // A class: "[abc]", "[^abc]", "[a-z]", "[]x]".
                    char32_t prior = 0;
                    bool seen = false, invert = false;
                    c = read_character(text);
                    if (c == 0) return Match::No;
                    c2 = read_character(pattern);
                    if (c2 == U'^') {
                        invert = true;
                        c2 = read_character(pattern);
                    }
                    if (c2 == U']') {
                        if (c == U']') seen = true;
                        c2 = read_character(pattern);
                    }
                    while (c2 != 0 && c2 != U']') {
                        if (c2 == U'-' && pattern[0] != ']' && pattern[0] != 0 && prior > 0) {
                            c2 = read_character(pattern);
                            if (c >= prior && c <= c2) seen = true;
                            prior = 0;
                        } else {
                            if (c == c2) seen = true;
                            prior = c2;
                        }
                        c2 = read_character(pattern);
                    }
                    if (c2 == 0 || seen == invert) return Match::No;
                    continue;
                }
            }
            c2 = read_character(text);
            if (c == c2) continue;
            if (rules_.no_case && c < 0x80 && c2 < 0x80 && lower_ascii(c) == lower_ascii(c2)) continue;
            if (c == match_one && pattern != escaped && c2 != 0) continue;
            return Match::No;
        }
        return *text == 0 ? Match::Yes : Match::No;
    }

private:
    PatternRules rules_;
    char32_t other_;
    std::size_t try_work_;
    PageQueryClock& clock_;
};

struct PatternFunction {
    PatternRules rules;
    PageQueryClock* clock;
};

// like(P, T), like(P, T, E), glob(P, T): whether text T matches pattern P;
// NULL when any argument is NULL.
void pattern_function(sqlite3_context* context, int argc, sqlite3_value** argv) {
    const auto& function = *static_cast<const PatternFunction*>(sqlite3_user_data(context));
    sqlite3* db = sqlite3_context_db_handle(context);
    // As the engine orders it: the pattern's length, the escape, then the texts.
    if (sqlite3_value_bytes(argv[0]) > sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1))
        return sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
    PatternRules rules = function.rules;
    char32_t other = rules.match_set;
    if (argc == 3) {
        const Byte* escape = sqlite3_value_text(argv[2]);
        if (escape == nullptr) return;
        if (character_count(escape) != 1)
            return sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
        other = read_character(escape);
        // An escape character that is also a wildcard is no wildcard.
        if (other == rules.match_all) rules.match_all = 0;
        if (other == rules.match_one) rules.match_one = 0;
    }
    const Byte* pattern = sqlite3_value_text(argv[0]);
    const Byte* text = sqlite3_value_text(argv[1]);
    if (pattern == nullptr || text == nullptr) return;
    const auto pattern_size = static_cast<std::size_t>(sqlite3_value_bytes(argv[0]));
    const Match match = PatternMatcher(rules, other, pattern_size, *function.clock).compare(pattern, text);
    if (match == Match::Stopped) return sqlite3_result_error_code(context, SQLITE_INTERRUPT);
    sqlite3_result_int(context, match == Match::Yes ? 1 : 0);
}

constexpr char kInstalledMark[] = "kestrune pattern functions";

}  // namespace

void use_pattern_functions(sqlite3* db, PageQueryClock& clock) {
    static int installed = 1;
    if (sqlite3_get_clientdata(db, kInstalledMark) != nullptr) return;
    struct Replacement {
        const char* name;
        int arguments;
        PatternRules rules;
    };
    constexpr Replacement kReplacements[] = {{"like", 2, kLikeRules}, {"like", 3, kLikeRules}, {"glob", 2, kGlobRules}};
    constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    for (const Replacement& r : kReplacements) {
        // The engine frees each function's data with it, or at once when it
        // cannot take the function.
        if (sqlite3_create_function_v2(db, r.name, r.arguments, kFlags, new PatternFunction{r.rules, &clock},
                                       pattern_function, nullptr, nullptr,
                                       [](void* data) { delete static_cast<PatternFunction*>(data); }) != SQLITE_OK)
            return;
    }
    sqlite3_set_clientdata(db, kInstalledMark, &installed, nullptr);
}

}  // namespace kestrune
