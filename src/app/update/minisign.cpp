/*
 * Parses minisign key and signature texts into fixed-size fields and checks a message against
 * them. Both parsers split the text into lines, decode the Base64 lines to an exact length and cut
 * fields out at fixed offsets. Verification then compares key ids, checks the signature over the
 * message or its digest, and last checks the global signature over the comment. It succeeds only
 * when all three agree.
 */
#include "app/update/minisign.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "core/encoding.hpp"

namespace kestrune {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// The lines of a file whose every line ends in "\n"; a last line without
// one counts as well. Like minisign, a line may end in "\r\n" too: a file
// written on Windows has those endings, and its trusted comment is signed
// without the "\r".
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into the caller's text, which must outlive them.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        while (line.ends_with('\r')) line.remove_suffix(1);
        // An empty line counts too: "a\n" gives one line, "a\n\n" gives two, so a stray blank line
        // at the end changes the count the parsers test.
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

Result<Bytes> decode_line(std::string_view line, std::size_t expected, std::string_view what) {
    auto bytes = base64_decode(line);
    if (!bytes) return fail(fmt::format("{} is not Base64: {}", what, bytes.error().text()));
    // The exact length is what lets the parsers read fixed offsets afterwards without further
    // bounds checks.
    if (bytes->size() != expected)
        return fail(fmt::format("{} has {} bytes, expected {}", what, bytes->size(), expected));
    return bytes;
}

template <std::size_t N>
std::array<std::uint8_t, N> take(const Bytes& bytes, std::size_t offset) {
    std::array<std::uint8_t, N> out{};
    // Needs offset + N to be within the bytes; nothing is checked here.
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), N, out.begin());
    return out;
}

}  // namespace

std::string minisign_key_id_text(const MinisignKeyId& id) {
    std::uint64_t number = 0;
    // Starts at the last byte, the most significant one: an id of 01 02 followed by six zero bytes
    // gives 0x0201, printed as "201".
    for (auto byte = id.rbegin(); byte != id.rend(); ++byte) number = number << 8 | *byte;
    return fmt::format("{:X}", number);
}

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text) {
    const auto lines = lines_of(file_text);
    if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix))
        return fail("update public key is not a minisign public-key file");
    // 42 bytes are 2 of algorithm, 8 of key id and 32 of key, hence the offsets 2 and 10 below.
    auto bytes = decode_line(lines[1], 42, "update public key");
    if (!bytes) return fail(bytes.error());
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return fail("update public key is not an Ed25519 minisign key");
    return MinisignPublicKey{take<8>(*bytes, 2), take<32>(*bytes, 10)};
}

Result<MinisignSignature> parse_minisign_signature(std::string_view file_text) {
    const auto lines = lines_of(file_text);
    if (lines.size() < 4) return fail(fmt::format("update signature is incomplete: {} of 4 lines", lines.size()));
    if (lines.size() > 4) return fail("update signature has more than 4 lines");
    if (!lines[0].starts_with(kUntrustedPrefix)) return fail("update signature has no untrusted comment line");
    if (!lines[2].starts_with(kTrustedPrefix)) return fail("update signature has no trusted comment line");

    // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature.
    auto signature = decode_line(lines[1], 74, "update signature");
    if (!signature) return fail(signature.error());
    // A view into the decoded bytes, so it is valid only while they live; the case of the second
    // letter selects the mode.
    const std::string_view algorithm(reinterpret_cast<const char*>(signature->data()), 2);
    if (algorithm != "Ed" && algorithm != "ED") return fail("update signature uses an unknown algorithm");
    auto global = decode_line(lines[3], 64, "update global signature");
    if (!global) return fail(global.error());

    MinisignSignature parsed;
    parsed.prehashed = algorithm == "ED";
    parsed.key_id = take<8>(*signature, 2);
    parsed.signature = take<64>(*signature, 10);
    parsed.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
    parsed.global_signature = take<64>(*global, 0);
    return parsed;
}

Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                       std::span<const std::uint8_t> message) {
    // Compared first, so that a package signed with a different key gets an error naming both ids
    // instead of a plain mismatch.
    if (signature.key_id != key.key_id)
        return fail(fmt::format("update signature was made with another key: key id {}, expected {}",
                                minisign_key_id_text(signature.key_id), minisign_key_id_text(key.key_id)));
    bool valid = false;
    if (signature.prehashed) {
        const auto digest = blake2b_512(message);
        if (!digest) return fail("update signature needs BLAKE2b-512, which this system lacks");
        valid = ed25519_verify(key.key, signature.signature, *digest);
    } else {
        valid = ed25519_verify(key.key, signature.signature, message);
    }
    if (!valid) return fail("update signature does not match the package");

    // The order is fixed by the format: the 64 raw signature bytes, then the comment without its
    // prefix or line ending. This text is verified directly, even when the package signature is of
    // the prehashed kind.
    Bytes signed_comment(signature.signature.begin(), signature.signature.end());
    signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (!ed25519_verify(key.key, signature.global_signature, signed_comment))
        return fail("update signature's trusted comment does not match its global signature");
    return {};
}

}  // namespace kestrune
