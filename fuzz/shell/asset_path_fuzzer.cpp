// Resolves arbitrary request paths against a small table: every answer is a
// file of the table, never anything else.
#include <brotli/encode.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/asset_resolution.hpp"

namespace {

using namespace kestrune;

std::vector<std::uint8_t> pack(std::string_view text) {
    // Starts as the largest size the packed text can need; the compress call then overwrites it
    // with the bytes really written, which is why the buffer is cut afterwards.
    std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
    std::vector<std::uint8_t> out(size);
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                          reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
    out.resize(size);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static, so the pages are packed on the first run only and stay alive as long as the table
    // built from them.
    static const std::vector<std::uint8_t> index = pack("<!doctype html>");
    static const std::vector<std::uint8_t> alert = pack("<!doctype html><title>alert</title>");
    static const std::vector<std::uint8_t> script = pack("console.log(1)");
    static const EmbeddedAsset entries[] = {
        {"/index.html", index}, {"/indexAlert.html", alert}, {"/assets/a.js", script}};
    static const AssetTable table{entries};
    const auto served = resolve_asset(table, std::string_view(reinterpret_cast<const char*>(data), size));
    // The table holds /index.html, the last path tried, so an answer must come back for every
    // input. For example "indexAlert" misses as it stands and is served by /indexAlert.html.
    if (!served || !table.contains(served->path) || served->body.empty()) __builtin_trap();
    return 0;
}
