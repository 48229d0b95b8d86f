// Which embedded file answers a request path, and with which content type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/asset_table.hpp"
#include "core/result.hpp"

namespace kestrune {

struct ServedAsset {
    std::string path;  // the table key that answered
    std::string content_type;
    std::vector<std::uint8_t> body;
};

// Drops one trailing "/", percent-decodes, maps "" to "index.html", then tries
// the path, the path + ".html", the path + "/index.html" and "index.html".
// Fails only when even "/index.html" is missing.
Result<ServedAsset> resolve_asset(const AssetTable& table, std::string_view request_path);

std::string_view content_type_for(std::string_view path);

}  // namespace kestrune
