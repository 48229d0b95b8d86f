/*
 * Checks the three URL helpers against an origin: is_app_url decides whether an address belongs to
 * the app, app_request_path cuts it down to a path, and app_page_url joins an origin and a page
 * name. They are plain functions over text, so the tests need no setup.
 */
#include "shell/app_url.hpp"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

// Has no trailing slash; the path's own slash must follow it.
constexpr std::string_view kOrigin = "http://kestrune.localhost";

TEST(AppUrlTest, OnlyPathsOnTheOriginItselfCount) {
    struct Case {
        std::string_view url;
        bool app;
    };
    // Several of the refused addresses begin with the origin's text, so a prefix test alone would
    // accept them. What must follow is a slash, not ".example", "@example.com" or ":8080".
    for (const Case& c : {Case{"http://kestrune.localhost/", true}, Case{"http://kestrune.localhost/a?b", true},
                          Case{"http://kestrune.localhost", false}, Case{"http://kestrune.localhost.example/", false},
                          Case{"http://kestrune.localhost@example.com/", false},
                          Case{"http://kestrune.localhost:8080/", false}, Case{"https://kestrune.localhost/", false},
                          Case{"about:blank", false}, Case{"", false}})
        EXPECT_EQ(is_app_url(c.url, kOrigin), c.app) << c.url;
}

TEST(AppUrlTest, RequestPathsDropQueryAndFragmentAndKeepTheirEscapes) {
    EXPECT_EQ(app_request_path("http://kestrune.localhost/", kOrigin), "/");
    EXPECT_EQ(app_request_path("http://kestrune.localhost/assets/a.js?v=1#top", kOrigin), "/assets/a.js");
    // The escape stays as it is, so decoding is left to whoever looks the path up.
    EXPECT_EQ(app_request_path("http://kestrune.localhost/index%2Ehtml", kOrigin), "/index%2Ehtml");
    EXPECT_EQ(app_request_path("http://kestrune.localhost/#/settings", kOrigin), "/");
    // An address off the origin yields the root path, and nothing of its own path gets through.
    EXPECT_EQ(app_request_path("http://example.com/secret", kOrigin), "/");
}

TEST(AppUrlTest, TheMainPageStartsAtTheRoot) {
    EXPECT_EQ(app_page_url(kOrigin, "index.html"), "http://kestrune.localhost/");
    EXPECT_EQ(app_page_url(kOrigin, "indexAlert.html"), "http://kestrune.localhost/indexAlert.html");
    // A leading slash in the page name is not doubled.
    EXPECT_EQ(app_page_url("kestrune://localhost", "/indexAlert.html"), "kestrune://localhost/indexAlert.html");
}

}  // namespace
}  // namespace kestrune
