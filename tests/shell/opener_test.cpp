/*
 * Checks the two decisions behind handing a link to the desktop: whether an address is well formed
 * and of an accepted scheme, and whether a click asks for it to be opened outside. The second test
 * passes both a click and an address, so either one can cause a refusal.
 */
#include "shell/opener.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrune {
namespace {

TEST(Opener, ParsesLinksStrictly) {
    // Schemes match in either case, and mailto and tel need no slashes. Text beyond ASCII must
    // come percent-encoded: "caf%C3%A9" passes here, while the same letters as raw bytes are
    // refused below.
    for (const std::string accepted : {
             "https://example.org/x",
             "HTTP://example.org/",
             "http://user@host:8080/p?q=a%20b&x=(1)#f",
             "https://[::1]:8443/",
             "https://www.example.com/search?q=caf%C3%A9%20%E2%9C%93",
             "mailto:a@example.org?subject=Hi",
             "tel:+100",
         })
        EXPECT_TRUE(is_openable_link(accepted)) << accepted;

    struct Refused {
        const char* what;
        // A std::string, since one address holds a NUL. Its explicit length of 27 (8 characters,
        // the NUL, 18 more) keeps the part that a plain literal would lose.
        std::string url;
    };
    const Refused refused[] = {
        {"line feed", "https://example.org/\nfile:///etc/passwd"},
        {"header injection", "https://example.org/\r\nX: y"},
        {"NUL", std::string("http://a\0file:///etc/passwd", 27)},
        {"blank", "https://example.org/a b"},
        {"leading tab", "\thttps://example.org/"},
        {"trailing blank", "https://example.org/ "},
        {"DEL", "https://example.org/\x7f"},
        {"no-break space", "https://example.org/\xc2\xa0"},
        {"line separator", "https://example.org/\xe2\x80\xa8"},
        {"raw UTF-8", "https://example.org/caf\xc3\xa9"},
        {"backslash", "https://evil.example\\@example.org/"},
        {"quote", "https://example.org/\"onload"},
        {"broken escape", "https://example.org/%zz"},
        {"cut escape", "https://example.org/%4"},
        {"no slashes", "https:example.org"},
        {"no host", "https:///etc/passwd"},
        {"only a user", "https://user@/x"},
        {"only a port", "https://:443/"},
        {"empty mail", "mailto:"},
        {"file", "file:///etc/passwd"},
        {"script", "javascript:alert(1)"},
        {"no scheme", "example.org"},
        {"empty", ""},
    };
    // The message names the case rather than the address, which may hold control characters.
    for (const Refused& r : refused) EXPECT_FALSE(is_openable_link(r.url)) << r.what;
}

TEST(Opener, TakesOnlyPrimaryClicksOnLinksMeantForANewWindow) {
    const LinkClick blank_target{.on_link = true, .button = 1, .new_window = true};
    // Differs from blank_target only in new_window, so the two cases on the same https address
    // show that this field decides.
    const LinkClick plain{.on_link = true, .button = 1};
    struct Case {
        const char* what;
        LinkClick click;
        std::string url;
        bool opened;
    };
    // The middle button and alt cases each change one thing about blank_target. The last three
    // keep its accepted click and change the address, so there the refusal comes from the address
    // alone.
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
