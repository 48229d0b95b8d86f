#include "shell/opener.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrune {
namespace {

TEST(Opener, TakesOnlyPrimaryClicksOnLinksMeantForANewWindow) {
    const LinkClick blank_target{.on_link = true, .button = 1, .new_window = true};
    const LinkClick plain{.on_link = true, .button = 1};
    struct Case {
        const char* what;
        LinkClick click;
        std::string url;
        bool opened;
    };
    const Case cases[] = {
        {"target _blank", blank_target, "https://example.org/", true},
        {"target _blank, mail", blank_target, "mailto:a@example.org", true},
        {"target _blank, scheme in capitals", blank_target, "HTTP://example.org/", true},
        {"ctrl on a plain link", {.on_link = true, .button = 1, .ctrl_or_shift = true}, "tel:+100", true},
        {"plain link", plain, "https://example.org/", false},
        {"middle button", {.on_link = true, .button = 2, .new_window = true}, "https://example.org/", false},
        {"alt held", {.on_link = true, .button = 1, .alt_or_meta = true, .new_window = true}, "https://example.org/", false},
        {"script's window.open", {.new_window = true}, "https://example.org/", false},
        {"file address", blank_target, "file:///etc/passwd", false},
        {"javascript address", blank_target, "javascript:alert(1)", false},
        {"no scheme", blank_target, "example.org", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_opener_click(c.click, c.url), c.opened) << c.what;
}

}  // namespace
}  // namespace kestrune
