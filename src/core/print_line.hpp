// Diagnostics are plain lines, flushed at once so that they interleave
// sensibly with other threads' lines.
#pragma once

#include <cstdio>
#include <string_view>

namespace kestrune {

inline void print_line(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

}  // namespace kestrune
