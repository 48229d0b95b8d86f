// Minisign public keys and signatures, and their verification.
//
// Public-key file: "untrusted comment: ..." and one Base64 line of 42 bytes:
// the algorithm "Ed", the 8-byte key id and the 32-byte Ed25519 key.
// Signature file, four lines:
//   untrusted comment: ...
//   Base64 of 74 bytes: algorithm ("Ed" signs the file itself, "ED" its
//     BLAKE2b-512 digest), the signer's key id, the 64-byte signature
//   trusted comment: ...
//   Base64 of 64 bytes: the global signature over the signature bytes
//     followed by the trusted comment's text, which binds that comment.
// Every error text starts with what it is about, so each fault reads apart.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/update/ed25519.hpp"
#include "core/result.hpp"

namespace kestrune {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
    MinisignKeyId key_id{};
    Ed25519PublicKey key{};
};

struct MinisignSignature {
    bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 digest
    MinisignKeyId key_id{};
    Ed25519Signature signature{};
    std::string trusted_comment;  // the text after "trusted comment: "
    Ed25519Signature global_signature{};
};

// The key id as minisign prints it: the id's bytes read as a little-endian
// number, in upper-case hexadecimal without leading zeros.
std::string minisign_key_id_text(const MinisignKeyId& id);

// The text of a public-key file (its two lines).
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text);

// The text of a signature file.
Result<MinisignSignature> parse_minisign_signature(std::string_view file_text);

// The key id must match, the signature must cover `message` and the global
// signature must cover the trusted comment.
Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                       std::span<const std::uint8_t> message);

}  // namespace kestrune
