/*
 * Stands in front of libcrypto's PKCS5_PBKDF2_HMAC, counts the calls with 1000 iterations or more
 * and forwards each call unchanged.
 */
#include "derivation_counter.hpp"

#include <dlfcn.h>
#include <openssl/evp.h>

#include <atomic>

namespace {

std::atomic<int> derivations{0};

}  // namespace

extern "C" int PKCS5_PBKDF2_HMAC(const char* pass, int passlen, const unsigned char* salt, int saltlen, int iter,
                                 const EVP_MD* digest, int keylen, unsigned char* out) {
    using Real = int (*)(const char*, int, const unsigned char*, int, int, const EVP_MD*, int, unsigned char*);
    // RTLD_NEXT searches after this object; a default lookup could find this very function and
    // recurse. Being static, the pointer is looked up once, even with several threads.
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "PKCS5_PBKDF2_HMAC"));
    if (iter >= 1000) ++derivations;
    return real(pass, passlen, salt, saltlen, iter, digest, keylen, out);
}

namespace kestrune::testing {

int key_derivations() { return derivations.load(); }

}  // namespace kestrune::testing
