/*
 * Checks the semantic version parser and the order of its results, using nothing but the parse
 * function and the comparison operators. Texts meant to be valid go through a helper that reports
 * a refusal as a test failure and hands back a plain value, so comparisons stay short. Texts meant
 * to fail call the parser directly, because the test needs the error.
 */
#include "app/update/semantic_version.hpp"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

SemanticVersion version(std::string_view text) {
    auto parsed = parse_semantic_version(text);
    EXPECT_TRUE(parsed) << text << ": " << (parsed ? "" : parsed.error().text());
    // The default version lets the test go on after a refusal; the expectation above has already
    // recorded the failure.
    return parsed.value_or(SemanticVersion{});
}

TEST(SemanticVersion, PrecedenceFollowsNumbersThenPreReleaseIdentifiers) {
    // Each version sorts strictly below the next.
    const std::vector<std::string_view> ascending{
        "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
        "1.0.0-rc.1",  "1.0.0",         "1.0.9",            "1.0.10",     "1.9.0",        "1.10.0",
        "2.0.43",      "2.0.44-beta",   "2.0.44",           "10.0.0",     "18446744073709551615.0.0"};
    // Comparing neighbours covers the list as long as the order is transitive. Numbers must
    // compare as numbers: 1.0.9 sorts below 1.0.10, although "10" comes before "9" as text.
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i)
        EXPECT_LT(version(ascending[i]), version(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
}

TEST(SemanticVersion, BuildMetadataTakesNoPartInTheOrder) {
    EXPECT_EQ(version("2.0.43+build.7"), version("2.0.43"));
    EXPECT_EQ(version("2.0.44-rc.1+a"), version("2.0.44-rc.1+b"));
    // The build text is left out of equality but still kept, without its plus sign.
    EXPECT_EQ(version("2.0.43+build.7").build, "build.7");
}

TEST(SemanticVersion, MalformedTextsAreRefusedWithTheirFault) {
    const std::vector<std::pair<std::string_view, std::string_view>> cases{
        {"v2.1.0", "major version is not a number"},
        {"2.1", "expected MAJOR.MINOR.PATCH"},
        {"2.1.0.4", "expected MAJOR.MINOR.PATCH"},
        {"", "expected MAJOR.MINOR.PATCH"},
        {"02.1.0", "major version has a leading zero"},
        {"2.01.0", "minor version has a leading zero"},
        {"2.1.x", "patch version is not a number"},
        {"18446744073709551616.0.0", "major version is too large"},
        {"2.1.0-", "pre-release has an empty or invalid identifier"},
        {"2.1.0-a..b", "pre-release has an empty or invalid identifier"},
        {"2.1.0-a_b", "pre-release has an empty or invalid identifier"},
        {"2.1.0-01", "pre-release number has a leading zero"},
        {"2.1.0+", "build metadata has an empty or invalid identifier"},
        {"2.1.0+a b", "build metadata has an empty or invalid identifier"},
    };
    for (const auto& [text, reason] : cases) {
        auto parsed = parse_semantic_version(text);
        // An accepted text has no error to read, so the test must stop here.
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error().text(), reason) << text;
    }
}

TEST(SemanticVersion, LeadingZerosAreAllowedInBuildMetadataAndAlphanumericIdentifiers) {
    EXPECT_TRUE(parse_semantic_version("2.1.0+001"));
    // "0a" contains a letter and so is no number, and a single "0" has no leading zero.
    EXPECT_TRUE(parse_semantic_version("2.1.0-0a.0"));
}

}  // namespace
}  // namespace kestrune
