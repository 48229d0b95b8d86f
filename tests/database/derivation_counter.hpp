// Counts this process's key derivations of SQLCipher's strength: every
// PBKDF2 call with at least 1000 iterations, whoever makes it (SQLCipher
// itself or our key cache). The test executable defines PKCS5_PBKDF2_HMAC,
// which takes the place of libcrypto's for the whole process and passes each
// call on to it.
#pragma once

namespace kestrune::testing {

int key_derivations();

}  // namespace kestrune::testing
