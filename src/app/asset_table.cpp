/*
 * Keeps embedded files in their Brotli form, keyed by path, and unpacks one each time it is asked
 * for. Nothing unpacked is cached, so every lookup pays for the decoding and hands the caller its
 * own copy.
 */
#include "app/asset_table.hpp"

#include <brotli/decode.h>

#include <memory>

namespace kestrune {

namespace {

std::optional<std::vector<std::uint8_t>> unpack(std::span<const std::uint8_t> stream) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) return std::nullopt;
    std::vector<std::uint8_t> out;
    std::uint8_t chunk[64 * 1024];
    std::size_t available_in = stream.size();
    const std::uint8_t* next_in = stream.data();
    for (;;) {
        std::size_t available_out = sizeof chunk;
        std::uint8_t* next_out = chunk;
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // The decoder moved next_out past what it wrote, so only that part of the chunk is added.
        out.insert(out.end(), chunk, next_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
        // The whole stream was given at the start, so a request for more input means it is cut
        // short and fails like damaged data.
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;
    }
}

}  // namespace

AssetTable::AssetTable(std::span<const EmbeddedAsset> entries) {
    entries_.reserve(entries.size());
    for (const EmbeddedAsset& entry : entries) entries_.emplace(entry.path, entry.brotli);
}

std::optional<std::vector<std::uint8_t>> AssetTable::find(std::string_view path) const {
    const auto it = entries_.find(path);
    // An unknown path and a stream that fails to unpack both give nullopt; callers that must tell
    // them apart ask contains() first.
    if (it == entries_.end()) return std::nullopt;
    return unpack(it->second);
}

std::optional<std::vector<std::uint8_t>> find_asset(std::string_view path) {
    return app_assets().find(path);
}

}  // namespace kestrune
