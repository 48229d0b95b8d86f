// One key derivation per database file and process.
//
// SQLCipher turns a passphrase into a file's page key with PBKDF2-HMAC-SHA512
// over the salt in the file's first 16 bytes (256,000 iterations, about 0.2 s
// of CPU), and would do that again for every connection. Here each file's key
// is derived once and kept in memory only; every connection is keyed with
// SQLCipher's raw key-and-salt form, which skips the derivation. The file is
// exactly what the passphrase alone makes of it: the same key and salt, stock
// SQLCipher 4, opened by any SQLCipher with the passphrase.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/result.hpp"

struct sqlite3;

namespace kestrune {

// Keys the connection's main database with `passphrase`. A file that has a
// salt gets the key derived from that salt; a file not written yet (missing
// or empty) gets the salt and key already kept for its path, else a new random
// salt, which SQLCipher writes into the file when it creates it. An in-memory
// database is keyed with the passphrase itself. A key that does not open the
// file fails where the passphrase would: at the first read.
Status key_connection(sqlite3* db, std::string_view passphrase);

// Derives the keys of these files under `passphrase` on up to one thread per
// core, in the order given, and returns when all are done. A connection that
// needs a key being derived waits for it instead of deriving it again.
// Failures are left to the connections, which meet them again.
void derive_file_keys(const std::vector<std::filesystem::path>& files, std::string_view passphrase);

}  // namespace kestrune
