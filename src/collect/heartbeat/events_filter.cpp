#include "collect/heartbeat/events_filter.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace kestrune {
namespace {

struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataFree>;

struct Rule {
    std::string_view pattern;
    std::string_view replacement;
};

constexpr Rule sid_regex{R"(S-1-5-21-\d+-\d+-\d+-\d+)", "S-1-5-21-REDACTED"};
// Stops at "<" too: the name never runs on into the next element of the document.
constexpr Rule user_path_regex{R"((?i)C:\\Users\\([^\s\\<]+))", R"(C:\Users\REDACTED)"};
constexpr Rule ipv4_regex{R"(\b\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}\b)", "XXX.XXX.XXX.XXX"};
constexpr Rule url_credentials_regex{R"(//([^/:]+):[^/@]+@)", "//REDACTED:REDACTED@"};

// Applied in this order.
constexpr std::array<Rule, 4> pii_regex_set{sid_regex, user_path_regex, ipv4_regex, url_credentials_regex};

// Compiled once per process; an empty list means a pattern did not compile.
// Unicode classes (\d, \s, \b by Unicode rules) make the address pattern
// several times slower, as no fast first-character search is left. Text of
// ASCII characters alone is matched byte by byte with ASCII classes instead,
// which on such text match exactly what the Unicode ones match.
const std::vector<Code>& compiled_rules(bool unicode_classes) {
    static const auto compile = [](uint32_t options) {
        std::vector<Code> built;
        for (const Rule& rule : pii_regex_set) {
            int error = 0;
            PCRE2_SIZE offset = 0;
            Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(rule.pattern.data()), rule.pattern.size(),
                                    options, &error, &offset, nullptr));
            if (!code) return std::vector<Code>();
            pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);  // falls back to the interpreter
            built.push_back(std::move(code));
        }
        return built;
    };
    static const std::vector<Code> unicode = compile(PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF);
    static const std::vector<Code> ascii = compile(0);
    return unicode_classes ? unicode : ascii;
}

bool is_ascii(std::string_view text) {
    // Eight bytes at a time: any high bit marks a byte outside ASCII.
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (word & 0x8080808080808080ULL) return false;
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) & 0x80) return false;
    return true;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Where a search for an address in ASCII text may start. An address holds
// an ASCII digit, a dot and a digit, and its first such dot lies at most
// three characters after its start; the digits before (in the provider's
// GUID, say) need no look. npos when there is no such dot.
std::size_t address_search_start(std::string_view text) {
    for (std::size_t dot = text.find('.', 1); dot != std::string_view::npos && dot + 1 < text.size();
         dot = text.find('.', dot + 1)) {
        if (is_ascii_digit(text[dot - 1]) && is_ascii_digit(text[dot + 1])) return dot < 3 ? 0 : dot - 3;
    }
    return std::string_view::npos;
}

// Replaces every match of `code` at or after `start` with `replacement`; no
// copy when none match.
Status replace_all(const Code& code, std::string_view replacement, pcre2_match_data* match, std::string& text,
                   std::size_t start = 0) {
    const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    const int found = pcre2_match(code.get(), subject, text.size(), start, 0, match, nullptr);
    if (found == PCRE2_ERROR_NOMATCH) return {};
    if (found < 0) return fail("Invalid PII Regex patterns");
    const uint32_t options = PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_LITERAL | PCRE2_SUBSTITUTE_MATCHED |
                             PCRE2_SUBSTITUTE_OVERFLOW_LENGTH;
    std::string out(text.size() + replacement.size() * 4 + 1, '\0');
    for (;;) {
        PCRE2_SIZE length = out.size();
        const int done = pcre2_substitute(code.get(), subject, text.size(), start, options, match, nullptr,
                                          reinterpret_cast<PCRE2_SPTR>(replacement.data()), replacement.size(),
                                          reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
        if (done == PCRE2_ERROR_NOMEMORY) {
            out.resize(length);
            continue;
        }
        if (done < 0) return fail("Invalid PII Regex patterns");
        out.resize(length);
        text = std::move(out);
        return {};
    }
}

}  // namespace

Result<std::string> mask_personal_data(std::string document) {
    const bool ascii = is_ascii(document);
    const auto& codes = compiled_rules(!ascii);
    if (codes.size() != pii_regex_set.size()) return fail("Invalid PII Regex patterns");
    thread_local const MatchData match(pcre2_match_data_create(4, nullptr));
    if (!match) return fail("Invalid PII Regex patterns");
    for (std::size_t i = 0; i < pii_regex_set.size(); ++i) {
        std::size_t start = 0;
        if (ascii && pii_regex_set[i].pattern == ipv4_regex.pattern) {
            start = address_search_start(document);
            if (start == std::string_view::npos) continue;
        }
        if (auto done = replace_all(codes[i], pii_regex_set[i].replacement, match.get(), document, start); !done)
            return std::unexpected(done.error());
    }
    return document;
}

}  // namespace kestrune
