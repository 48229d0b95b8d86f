/*
 * Checks how text is cut to a byte limit: text within kStoredTextBytes stays as it is, longer text
 * loses its tail and gains a mark, and no UTF-8 character is split.
 */
#include "database/spine/stored_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrune {
namespace {

TEST(CutStoredText, KeepsWhatFitsAndCutsTheRestBeforeAWholeCharacter) {
    // The mark counts towards the bound, so a cut text keeps at most this many bytes of its own.
    const std::size_t room = kStoredTextBytes - kStoredTextCutMark.size();
    const std::string mark(kStoredTextCutMark);
    struct Case {
        const char* what;
        std::string text;
        std::string stored;
    };
    // The three-byte character starts at room - 2 and ends with byte room; cutting at room would
    // keep two of its bytes, so the expected text stops at room - 2.
    const std::vector<Case> cases = {
        {"empty", "", ""},
        {"exactly the bound", std::string(kStoredTextBytes, 'a'), std::string(kStoredTextBytes, 'a')},
        {"one byte over", std::string(kStoredTextBytes + 1, 'a'), std::string(room, 'a') + mark},
        // "é" is two bytes; "€" three; "𝄞" four: each would be split at the cut.
        {"a two-byte character astride the cut", std::string(room - 1, 'a') + "é" + std::string(kStoredTextBytes, 'b'),
         std::string(room - 1, 'a') + mark},
        {"a three-byte character astride the cut",
         std::string(room - 2, 'a') + "€" + std::string(kStoredTextBytes, 'b'), std::string(room - 2, 'a') + mark},
        {"a four-byte character astride the cut",
         std::string(room - 1, 'a') + "𝄞" + std::string(kStoredTextBytes, 'b'), std::string(room - 1, 'a') + mark},
        {"a character ending at the cut", std::string(room - 2, 'a') + "é" + std::string(kStoredTextBytes, 'b'),
         std::string(room - 2, 'a') + "é" + mark},
    };
    for (const Case& c : cases) {
        const std::string stored = cut_stored_text(c.text);
        EXPECT_EQ(stored, c.stored) << c.what;
        EXPECT_LE(stored.size(), kStoredTextBytes) << c.what;
    }
}

}  // namespace
}  // namespace kestrune
