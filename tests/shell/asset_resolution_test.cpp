/*
 * Checks how a request path becomes a file of the asset table, with its bytes unpacked and a
 * content type chosen from the name. resolve_asset tries the path and falls back to the start
 * page, so it fails only when that page cannot be had either. The first tests use a shared fixture
 * table, the last two build small tables of their own.
 */
#include "app/asset_resolution.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrune {
const AssetTable& fixture_assets();
}

namespace kestrune {
namespace {

// Turns a body into a string so that failures print readable text.
std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(AssetResolution, RequestPathsResolveToTheirFile) {
    struct Case {
        std::string request;
        std::string served;
    };
    // Escapes are decoded, a trailing slash is dropped and ".html" is tried, as "/indexAlert"
    // shows. Whatever still names no file gets the start page: a page route such as
    // "/settings/appearance", a bare folder, or the malformed escape "%zz".
    const Case cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"/index%2Ehtml", "/index.html"},
        {"/indexAlert", "/indexAlert.html"},
        {"/indexAlert.html", "/indexAlert.html"},
        {"/assets/alert.js/", "/assets/alert.js"},
        {"/settings/appearance", "/index.html"},
        {"/assets", "/index.html"},
        {"/../index.html", "/index.html"},
        {"/%zz", "/index.html"},
    };
    for (const Case& c : cases) {
        auto asset = resolve_asset(fixture_assets(), c.request);
        // Must be an ASSERT, because the next line dereferences the result.
        ASSERT_TRUE(asset) << c.request;
        EXPECT_EQ(asset->path, c.served) << c.request;
    }
}

TEST(AssetResolution, ServesUnpackedBytesWithTheirContentType) {
    auto page = resolve_asset(fixture_assets(), "/indexAlert.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(text(page->body), "<!doctype html><title>alert</title>\n");
    EXPECT_EQ(page->content_type, "text/html; charset=utf-8");
    auto script = resolve_asset(fixture_assets(), "/assets/alert.js");
    ASSERT_TRUE(script);
    EXPECT_EQ(text(script->body), "console.log(\"alert\");\n");
    EXPECT_EQ(script->content_type, "text/javascript; charset=utf-8");
    EXPECT_EQ(resolve_asset(fixture_assets(), "/assets/logo.png")->content_type, "image/png");
    // Extensions match in any letter case.
    EXPECT_EQ(content_type_for("/assets/BAUHS93-D5NC6Axg.TTF"), "font/ttf");
    EXPECT_EQ(content_type_for("/Kestrunelogo.ico"), "image/vnd.microsoft.icon");
    // The dot belongs to the folder, not the file name, so the generic type applies.
    EXPECT_EQ(content_type_for("/assets.v2/file"), "application/octet-stream");
}

TEST(AssetResolution, EmptyTableAnswersNotFound) {
    const AssetTable empty{std::span<const EmbeddedAsset>{}};
    auto asset = resolve_asset(empty, "/index.html");
    ASSERT_FALSE(asset);
    // With no start page to fall back on, the error names the path without its leading slash.
    EXPECT_EQ(asset.error().text(), "asset not found: index.html");
}

TEST(AssetResolution, CorruptStreamIsAnErrorNotGarbage) {
    static constexpr std::uint8_t kNotBrotli[] = {0xff, 0xff, 0xff, 0xff};
    const EmbeddedAsset entries[] = {{"/index.html", kNotBrotli}};
    const AssetTable table{entries};
    // The entry exists but does not unpack, so the lookup itself has to fail.
    EXPECT_FALSE(table.find("/index.html"));
    // The fallback page is the corrupt one, so falling back does not help.
    EXPECT_FALSE(resolve_asset(table, "/"));
}

}  // namespace
}  // namespace kestrune
