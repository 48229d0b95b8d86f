/*
 * Holds the built application context to fixed values: the identity, the two windows and the
 * updater settings. Each test builds its own context and only reads it. The window order matters,
 * since the tests look windows up by index.
 */
#include "app/app_context.hpp"

#include <gtest/gtest.h>

#include "core/encoding.hpp"

namespace kestrune {
namespace {

TEST(AppContext, IdentityAndWindows) {
    const AppContext context = build_app_context();
    EXPECT_EQ(context.identity.product_name, "kestrune");
    EXPECT_EQ(context.identity.version, "2.0.43");
    EXPECT_EQ(context.identity.identifier, "com.kestrune");

    // ASSERT stops the test here if the count is wrong, before the list is indexed below.
    ASSERT_EQ(context.windows.size(), 2u);
    const WindowConfig& main = context.windows[0];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.title, "Main App");
    EXPECT_EQ(main.url, "index.html");
    EXPECT_EQ(main.width, 800);
    EXPECT_EQ(main.height, 600);
    EXPECT_FALSE(main.decorations);

    // Unlike the main window, this one keeps the system's decorations.
    const WindowConfig& alert = context.windows[1];
    EXPECT_EQ(alert.label, "utility-alert");
    EXPECT_EQ(alert.title, "Alert Monitor");
    EXPECT_EQ(alert.url, "indexAlert.html");
    EXPECT_EQ(alert.width, 300);
    EXPECT_EQ(alert.height, 400);
    EXPECT_TRUE(alert.decorations);

    // Settings that both windows share; the label tells which one failed.
    for (const WindowConfig& window : context.windows) {
        EXPECT_TRUE(window.create && window.visible && window.resizable) << window.label;
        EXPECT_FALSE(window.maximized || window.zoom_hotkeys_enabled) << window.label;
    }
}

TEST(AppContext, UpdaterSettingsAreWellFormed) {
    // Keeps its own copy of the settings, because the context they come from is a temporary that
    // ends with this statement.
    const UpdaterSettings updater = build_app_context().updater;
    EXPECT_TRUE(updater.active);
    for (const std::string& endpoint : updater.endpoints) {
        EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
        EXPECT_TRUE(endpoint.ends_with("/api/update/latest")) << endpoint;
        // A brace would mean a placeholder left in the address.
        EXPECT_EQ(endpoint.find('{'), std::string::npos) << endpoint;
    }
    EXPECT_NE(updater.endpoints[0], updater.endpoints[1]);

    // 152 Base64 characters of a minisign key file: a comment line and a key
    // line of 42 bytes (Ed25519 tag, key id, public key), each ending in "\n".
    ASSERT_EQ(updater.pubkey.size(), 152u);
    // The key is encoded twice: this step yields the two-line key file, and its second line is
    // Base64 again.
    auto file = base64_decode(updater.pubkey);
    ASSERT_TRUE(file);
    const std::string text(file->begin(), file->end());
    const std::size_t newline = text.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_TRUE(text.starts_with("untrusted comment: "));
    ASSERT_TRUE(text.ends_with("\n"));
    // Takes the text between the two newlines. The length leaves out the comment line, its newline
    // and the final one: size - (newline + 1) - 1. A key of 42 bytes makes 56 characters here.
    auto key = base64_decode(text.substr(newline + 1, text.size() - newline - 2));
    ASSERT_TRUE(key);
    ASSERT_EQ(key->size(), 42u);
    EXPECT_EQ((*key)[0], 'E');
    EXPECT_EQ((*key)[1], 'd');
}

}  // namespace
}  // namespace kestrune
