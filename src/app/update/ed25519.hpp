// The two primitives that minisign verification needs, over OpenSSL 3.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace kestrune {

using Ed25519PublicKey = std::array<std::uint8_t, 32>;
using Ed25519Signature = std::array<std::uint8_t, 64>;
using Blake2b512Digest = std::array<std::uint8_t, 64>;

// True only when `signature` is a valid Ed25519 signature of `message`
// under `key`; any failure inside OpenSSL counts as not valid.
bool ed25519_verify(const Ed25519PublicKey& key, const Ed25519Signature& signature,
                    std::span<const std::uint8_t> message);

// Nothing when this OpenSSL offers no BLAKE2b-512.
std::optional<Blake2b512Digest> blake2b_512(std::span<const std::uint8_t> message);

}  // namespace kestrune
