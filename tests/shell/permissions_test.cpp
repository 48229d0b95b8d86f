/*
 * Checks the permission tables that stand between a page and the commands: which command a window
 * may call, which plugins have a manifest, and which addresses the opener may be given. Each test
 * builds its own AppPermissions without arguments, so the built-in grants are what is tested.
 */
#include "app/permissions.hpp"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

TEST(Permissions, GrantsTheDefaultSetsToBothWindowsOnTheAppOrigin) {
    const AppPermissions permissions;
    // An exact count: adding a command to the default sets or taking one away means changing this
    // number too.
    EXPECT_EQ(permissions.allowed_commands().size(), 94u);
    for (std::string_view label : {"main", "utility-alert"}) {
        for (std::string_view command : {"plugin:opener|open_url", "plugin:event|listen", "plugin:event|unlisten",
                                         "plugin:window|title", "plugin:window|is_maximized",
                                         "plugin:updater|check", "plugin:app|version"})
            EXPECT_TRUE(permissions.allows(command, label, true)) << command << " " << label;
    }
}

TEST(Permissions, RefusesWhatTheGrantDoesNotCover) {
    const AppPermissions permissions;
    struct Case {
        std::string_view command;
        std::string_view label;
        bool app_origin;
    };
    // A call needs a granted command, a known window label and the app's own origin together. The
    // last three rows use granted commands, so only the label or the origin can refuse them.
    const Case refused[] = {
        {"plugin:window|minimize", "main", true},
        {"plugin:window|close", "utility-alert", true},
        {"plugin:window|set_size", "main", true},
        {"plugin:opener|open_path", "main", true},
        {"plugin:screenshots|get_window_screenshot", "main", true},
        {"plugin:opener|open_url", "other", true},   // unknown window
        {"plugin:opener|open_url", "main", false},   // foreign page
        {"plugin:event|listen", "MAIN", true},       // labels are exact
    };
    for (const Case& c : refused)
        EXPECT_FALSE(permissions.allows(c.command, c.label, c.app_origin)) << c.command << " " << c.label;
}

TEST(Permissions, ManifestsKnowTheModulesAndPlugins) {
    const AppPermissions permissions;
    for (std::string_view plugin : {"core", "window", "event", "opener", "updater", "screenshots"})
        EXPECT_TRUE(permissions.has_manifest(plugin)) << plugin;
    // The empty name and "Window" show that lookup is exact and minds case.
    for (std::string_view plugin : {"fs", "shell", "", "Window"})
        EXPECT_FALSE(permissions.has_manifest(plugin)) << plugin;
}

TEST(Permissions, OpenerScope) {
    const AppPermissions permissions;
    for (std::string_view url : {"https://example.org/a?b", "http://localhost", "mailto:a@b.c", "tel:+123",
                                 "HTTPS://example.org", "https://"})
        EXPECT_TRUE(permissions.opener_may_open(url)) << url;
    for (std::string_view url : {"file:///etc/passwd", "ftp://example.org", "javascript:alert(1)", "", "https:x",
                                 "kestrune://localhost/", "xhttps://a", " https://a"})
        EXPECT_FALSE(permissions.opener_may_open(url)) << url;
}

// A star stands for any run of characters, even none: in "acxx" the first star of "a*c*" takes
// nothing and the second takes "xx". The pattern must cover the whole text, so "a*c" fails on
// "abcd" because of the last letter.
TEST(Permissions, WildcardMatching) {
    EXPECT_TRUE(matches_url_pattern("a*c", "abbbc"));
    EXPECT_TRUE(matches_url_pattern("a*c*", "acxx"));
    EXPECT_TRUE(matches_url_pattern("*", ""));
    EXPECT_FALSE(matches_url_pattern("a*c", "abcd"));
    EXPECT_FALSE(matches_url_pattern("abc", "ab"));
}

}  // namespace
}  // namespace kestrune
