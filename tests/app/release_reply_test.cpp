/*
 * Checks how a release server's JSON reply is read against a fixed running version and platform.
 * The result has three outcomes: an error, success without an update, or success with a package's
 * version, URL and signature. reply() builds the bodies from raw JSON pieces, so a test can put in
 * a value of the wrong type.
 */
#include "app/update/release_reply.hpp"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

const SemanticVersion kRunning = *parse_semantic_version("2.0.43");

// `version` is inserted as it stands, so callers bring the quotes: "2.1" without them becomes a
// JSON number.
std::string reply(std::string_view version, std::string_view platforms = R"({"linux-x86_64":
    {"url": "https://updates.invalid/kestrune-2.1.0", "signature": "untrusted comment: x\n"}})") {
    return std::string(R"({"version": )") + std::string(version) + R"(, "notes": "ignored", "platforms": )" +
           std::string(platforms) + "}";
}

TEST(ReleaseReply, NewerReleaseGivesThePackageForThisSystem) {
    auto release = read_release_reply(reply(R"("2.1.0")"), kRunning, "linux-x86_64");
    ASSERT_TRUE(release) << release.error().text();
    // The outer result says the reply was usable, the inner one that it holds an update.
    ASSERT_TRUE(*release);
    EXPECT_EQ((*release)->version, "2.1.0");
    EXPECT_EQ((*release)->url, "https://updates.invalid/kestrune-2.1.0");
    EXPECT_EQ((*release)->signature, "untrusted comment: x\n");
}

TEST(ReleaseReply, SameOrOlderReleaseIsNoUpdateEvenWithoutAPackage) {
    // Build metadata does not count, so 2.0.43+rebuild equals the running version. 2.0.44-rc.1
    // ranks below 2.0.44 but above 2.0.43, so its missing package is an error.
    for (std::string_view version : {R"("2.0.43")", R"("2.0.43+rebuild")", R"("2.0.42")", R"("2.0.44-rc.1")"}) {
        const bool newer = version == R"("2.0.44-rc.1")";
        auto release = read_release_reply(reply(version, "{}"), kRunning, "linux-x86_64");
        if (newer) {
            EXPECT_FALSE(release) << version;  // newer, but nothing to install here
        } else {
            ASSERT_TRUE(release) << version << ": " << release.error().text();
            EXPECT_FALSE(*release) << version;
        }
    }
}

TEST(ReleaseReply, UnusableRepliesSayWhy) {
    // As deep as a reply may be large: the reader must not exhaust the stack.
    const std::size_t depth = 512 * 1024;
    // Balanced, and therefore valid JSON of 2 * 524,288 characters, so the refusal concerns its
    // type and not its syntax.
    const std::string nested = std::string(depth, '[') + std::string(depth, ']');
    const std::string nested_version = R"({"version": )" + nested + "}";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"<html>down</html>", "reply is not JSON"},
        {"[]", "reply is not a JSON object"},
        {nested, "reply is not a JSON object"},
        {nested_version, "reply has no text \"version\""},
        {R"({"platforms": {}})", "reply has no text \"version\""},
        {reply("2.1"), "reply has no text \"version\""},
        {reply(R"("v2.1.0\u001b[2J")"),
         R"(reply's version "v2.1.0\u001b[2J" is not a semantic version: major version is not a number)"},
        {reply(R"("2.1.0")", R"({"windows-x86_64": {"url": "u", "signature": "s"}})"),
         "release 2.1.0 has no package for linux-x86_64"},
        {reply(R"("2.1.0")", R"([])"), "release 2.1.0 has no package for linux-x86_64"},
        {reply(R"("2.1.0")", R"({"linux-x86_64": {"signature": "s"}})"),
         "release 2.1.0's package for linux-x86_64 has no text \"url\""},
        {reply(R"("2.1.0")", R"({"linux-x86_64": {"url": "u", "signature": 7}})"),
         "release 2.1.0's package for linux-x86_64 has no text \"signature\""},
    };
    for (const auto& [body, expected] : cases) {
        auto release = read_release_reply(body, kRunning, "linux-x86_64");
        ASSERT_FALSE(release) << body;
        EXPECT_EQ(release.error().text(), expected) << body;
    }
}

}  // namespace
}  // namespace kestrune
