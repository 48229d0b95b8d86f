/*
 * Parses version text from the back, cutting off build metadata and then the pre-release, so that
 * only the three numbers remain. Identifiers are kept as text and are compared by kind, number or
 * word, when two versions are ordered. The comparison relies on the parser having refused leading
 * zeros. Equality follows from the same order, so versions that differ only in build metadata are
 * equal.
 */
#include "app/update/semantic_version.hpp"

#include <algorithm>
#include <charconv>

namespace kestrune {

namespace {

// Compares with character ranges, so the result does not depend on the locale; empty text is not a
// number.
bool is_digits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// Keeps empty parts, so "1..2" gives "1", "" and "2", and empty text gives one empty part; callers
// depend on this to refuse empty identifiers.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        // For the last part the end is npos, and substr cuts the oversized length down to what is
        // left.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

Result<std::uint64_t> parse_number(std::string_view text, std::string_view what) {
    if (!is_digits(text)) return fail(std::string(what) + " is not a number");
    if (text.size() > 1 && text[0] == '0') return fail(std::string(what) + " has a leading zero");
    std::uint64_t value = 0;
    // The text is all digits here, so the one failure left is a value beyond 64 bits, such as
    // 18446744073709551616.
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc())
        return fail(std::string(what) + " is too large");
    return value;
}

// Numeric identifiers compare as numbers and sort below alphanumeric ones.
std::strong_ordering compare_identifiers(const std::string& a, const std::string& b) {
    const bool a_numeric = is_digits(a);
    const bool b_numeric = is_digits(b);
    if (a_numeric && b_numeric) {
        // Comparing lengths avoids converting to an integer, so numbers of any size work: "9" is
        // below "10" because it is shorter.
        if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros, so longer is larger
        return a <=> b;
    }
    if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a <=> b;
}

}  // namespace

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // Exactly one side is a pre-release here: 2.0.0-rc.1 sorts below 2.0.0.
    if (a.pre_release.empty() != b.pre_release.empty())
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    const std::size_t common = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < common; ++i)
        if (auto c = compare_identifiers(a.pre_release[i], b.pre_release[i]); c != 0) return c;
    // With all shared identifiers equal, the longer list wins: alpha is below alpha.1.
    return a.pre_release.size() <=> b.pre_release.size();
}

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion version;
    std::string_view rest = text;
    // Must come before the search for a dash, because metadata may contain one: 1.0.0+a-b has no
    // pre-release.
    if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
        for (std::string_view identifier : split(rest.substr(plus + 1), '.'))
            if (!is_identifier(identifier)) return fail("build metadata has an empty or invalid identifier");
        version.build = std::string(rest.substr(plus + 1));
        rest = rest.substr(0, plus);
    }
    // Only the first dash separates; later ones belong to identifiers, so 1.0.0-x-y has the single
    // identifier "x-y".
    if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        for (std::string_view identifier : split(rest.substr(dash + 1), '.')) {
            if (!is_identifier(identifier)) return fail("pre-release has an empty or invalid identifier");
            // Applies to purely numeric identifiers: "01" is refused, while "0a" is accepted.
            if (is_digits(identifier) && identifier.size() > 1 && identifier[0] == '0')
                return fail("pre-release number has a leading zero");
            version.pre_release.emplace_back(identifier);
        }
        rest = rest.substr(0, dash);
    }
    const std::vector<std::string_view> core = split(rest, '.');
    if (core.size() != 3) return fail("expected MAJOR.MINOR.PATCH");
    auto major = parse_number(core[0], "major version");
    if (!major) return fail(major.error());
    auto minor = parse_number(core[1], "minor version");
    if (!minor) return fail(minor.error());
    auto patch = parse_number(core[2], "patch version");
    if (!patch) return fail(patch.error());
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

}  // namespace kestrune
