/*
 * Turns a request path into an embedded page with its content type. The path is cleaned and
 * decoded, then up to four table keys are tried in order, and the first one present decides both
 * the body and the type. The content type is looked up from the extension of that key.
 */
#include "app/asset_resolution.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "core/encoding.hpp"

namespace kestrune {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // plain char can give for non-ASCII bytes.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> types{{
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".webp", "image/webp"},
        {".ico", "image/vnd.microsoft.icon"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
    }};
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory, so "/v1.2/readme" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "application/octet-stream";
    const std::string extension = lower(path.substr(dot));
    for (const auto& [ext, type] : types)
        if (ext == extension) return type;
    return "application/octet-stream";
}

Result<ServedAsset> resolve_asset(const AssetTable& table, std::string_view request_path) {
    std::string_view trimmed = request_path;
    // Cut before decoding, so an encoded slash at the end (%2F) is not removed by this step.
    if (trimmed.ends_with('/')) trimmed.remove_suffix(1);
    std::string path = percent_decode(trimmed);
    if (path.empty()) {
        path = "index.html";
    } else if (path.front() == '/') {
        // The candidates add their own leading slash, so one is dropped here.
        path.erase(0, 1);
    }
    const std::array<std::string, 4> candidates{
        "/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
    for (const std::string& key : candidates) {
        if (!table.contains(key)) continue;
        // Presence was checked first, so an empty result here means the stored data did not
        // unpack; it ends the search instead of falling back to a later candidate.
        auto body = table.find(key);
        if (!body) return fail("asset is corrupt: " + key);
        return ServedAsset{key, std::string(content_type_for(key)), std::move(*body)};
    }
    return fail("asset not found: " + path);
}

}  // namespace kestrune
