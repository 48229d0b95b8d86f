/*
 * Pins the settings of the desktop web view and the list of context menu entries that stay, by
 * calling the two deciding functions directly, without opening a window.
 */
#include "shell/desktop_webview.hpp"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

// Everything a browser tab offers is off; only a development build has the
// developer tools, and this (test) build is none.
TEST(DesktopWebviewTest, AWindowOffersNothingOfABrowser) {
    for (const bool development : {false, true}) {
        const DesktopWebviewSettings settings = desktop_webview_settings(development);
        EXPECT_EQ(settings.developer_tools, development);
        EXPECT_FALSE(settings.browser_keys);
        EXPECT_FALSE(settings.zoom);
        EXPECT_FALSE(settings.pinch_zoom);
        EXPECT_FALSE(settings.swipe_navigation);
        EXPECT_FALSE(settings.autofill);
        EXPECT_FALSE(settings.password_saving);
        EXPECT_FALSE(settings.status_bar);
        EXPECT_TRUE(settings.app_regions);
    }
    // The default argument has to follow the build, so this fails if the test is compiled as a
    // development build.
    EXPECT_FALSE(desktop_webview_settings().developer_tools);
}

TEST(DesktopWebviewTest, TheContextMenuKeepsTheEditEntriesOnly) {
    for (const char* kept : {"cut", "copy", "paste", "pasteAndMatchStyle", "selectAll"})
        EXPECT_TRUE(is_edit_menu_item(kept)) << kept;
    // "Copy" shows that names are compared with their case, and "other" and the empty name that an
    // unknown entry is dropped.
    for (const char* dropped : {"back", "forward", "reload", "saveAs", "print", "inspectElement", "createQrCode",
                                "share", "copyLinkLocation", "saveImageAs", "emoji", "other", "", "Copy"})
        EXPECT_FALSE(is_edit_menu_item(dropped)) << dropped;
}

}  // namespace
}  // namespace kestrune
