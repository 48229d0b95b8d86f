// Semantic versions and their order of precedence: numeric major, minor and
// patch; a pre-release sorts below its release; build metadata is kept as
// text but takes no part in the order.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace kestrune {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers, empty for a release
    std::string build;                      // after "+", ignored by the order

    friend std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
    friend bool operator==(const SemanticVersion& a, const SemanticVersion& b) { return (a <=> b) == 0; }
};

// "MAJOR.MINOR.PATCH[-PRE.RELEASE][+BUILD]", strictly: no leading "v", no
// leading zeros in numbers, no empty identifiers. The error names the fault.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace kestrune
