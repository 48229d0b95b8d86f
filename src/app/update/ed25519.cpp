/*
 * Wraps two OpenSSL one-shot calls, a signature check and a digest, behind fixed-size arrays. Key
 * and context objects are owned by unique pointers, so every return path frees them. Each call
 * needs no state from an earlier one.
 */
#include "app/update/ed25519.hpp"

#include <memory>

#include <openssl/evp.h>

namespace kestrune {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

bool ed25519_verify(const Ed25519PublicKey& key, const Ed25519Signature& signature,
                    std::span<const std::uint8_t> message) {
    std::unique_ptr<EVP_PKEY, KeyFree> public_key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!public_key || !context) return false;
    // Ed25519 hashes internally: no digest is named, and the message goes in whole.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, public_key.get()) != 1) return false;
    // The comparison with 1 matters: a mismatch gives 0, but other errors may give a negative
    // value, which would convert to true.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

std::optional<Blake2b512Digest> blake2b_512(std::span<const std::uint8_t> message) {
    Blake2b512Digest digest{};
    unsigned int length = 0;
    // The length check ensures that the whole 64-byte array was filled.
    if (EVP_Digest(message.data(), message.size(), digest.data(), &length, EVP_blake2b512(), nullptr) != 1 ||
        length != digest.size())
        return std::nullopt;
    return digest;
}

}  // namespace kestrune
