// A file layer that seals the temporary files the engine writes (the runs of
// a large sort, temporary tables and their journals) so that nothing of the
// stored data reaches the disk in the clear: the engine writes the rows it
// sorts into them as they are. Every other file passes through unchanged
// (the databases are encrypted by SQLCipher itself).
//
// Each 4 KiB of a temporary file is stored after a 16-byte counter, under
// AES-256 in counter mode with a key made at random for the process and
// kept only in its memory; every write takes a new counter, so no key
// stream is ever used twice, and a file is unreadable once the process has
// ended. The temporary files of the process hold at most
// kMostSealedTempBytes at once: a write past it fails as a full disk does.
#pragma once

#include <cstdint>

namespace kestrune {

inline constexpr std::int64_t kMostSealedTempBytes = std::int64_t{4} << 30;

// The layer's name, registered on first use over the engine's default
// layer; null when it could not be (no random key, no registration), and
// then temporary files must stay in memory.
const char* sealed_temp_vfs();

}  // namespace kestrune
