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

// Bounds what the temporary files written on this thread hold at once to
// `bytes` until the end of the scope (one page query's sorts): a write past
// it fails as a full disk does. The disk takes a sort's rows about as fast
// as a row can be built, and closing a file of gigabytes waits for the
// disk's writes (a second for 2.2 GB), so a page query that sorts rows of
// built megabytes past its deadline would end seconds late.
class ScopedTempFileBound {
public:
    explicit ScopedTempFileBound(std::int64_t bytes);
    ScopedTempFileBound(const ScopedTempFileBound&) = delete;
    ScopedTempFileBound& operator=(const ScopedTempFileBound&) = delete;
    ~ScopedTempFileBound();

    // Whether a write failed at this bound.
    bool reached() const;

private:
    std::int64_t previous_limit_;
    std::int64_t previous_held_;
    bool previous_reached_;
    bool previous_active_;
};

}  // namespace kestrune
