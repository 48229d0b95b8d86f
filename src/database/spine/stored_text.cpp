#include "database/spine/stored_text.hpp"

namespace kestrune {
namespace {

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A UTF-8 character is at most four bytes: at most three continue it.
constexpr std::size_t kMostContinuationBytes = 3;

}  // namespace

std::string cut_stored_text(std::string text) {
    if (text.size() <= kStoredTextBytes) return text;
    std::size_t keep = kStoredTextBytes - kStoredTextCutMark.size();
    for (std::size_t stepped = 0; stepped < kMostContinuationBytes && is_continuation_byte(text[keep]); ++stepped)
        --keep;
    text.resize(keep);
    text += kStoredTextCutMark;
    return text;
}

}  // namespace kestrune
