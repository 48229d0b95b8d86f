#include "collect/heartbeat/events_filter.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kestrune {
namespace {

struct MaskCase {
    std::string input;
    std::string masked;
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.input; }

class MaskPersonalData : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskPersonalData, Masks) {
    auto masked = mask_personal_data(GetParam().input);
    ASSERT_TRUE(masked.has_value());
    EXPECT_EQ(*masked, GetParam().masked);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MaskPersonalData,
    ::testing::Values(
        MaskCase{"nothing personal here", "nothing personal here"},
        // Account identifiers: well-known ones stay.
        MaskCase{"<Security UserID='S-1-5-18'/>", "<Security UserID='S-1-5-18'/>"},
        MaskCase{"S-1-5-21-1-2-3-500 and S-1-5-21-3623811015-3361044348-30300820-1013",
                 "S-1-5-21-REDACTED and S-1-5-21-REDACTED"},
        // Profile paths: any case, fixed replacement, stopping at the end of the element.
        MaskCase{R"(c:\users\Bob\Desktop)", R"(C:\Users\REDACTED\Desktop)"},
        MaskCase{R"(<Data Name='Path'>C:\Users\alice</Data><Data Name='X'>y</Data>)",
                 R"(<Data Name='Path'>C:\Users\REDACTED</Data><Data Name='X'>y</Data>)"},
        MaskCase{"C:\\Users\\ana m\xC3\xBCller", "C:\\Users\\REDACTED m\xC3\xBCller"},
        // IPv4 addresses and look-alikes.
        MaskCase{"from 192.168.1.20:445", "from XXX.XXX.XXX.XXX:445"},
        MaskCase{"version 10.0.22.1", "version XXX.XXX.XXX.XXX"},
        MaskCase{"build 10.0.19041.1", "build 10.0.19041.1"},
        MaskCase{"1.2.3.4.5", "XXX.XXX.XXX.XXX.5"},
        // Credentials inside a URL.
        MaskCase{"https://admin:hunter2@intranet.example/x", "https://REDACTED:REDACTED@intranet.example/x"},
        MaskCase{"https://intranet.example:8443/x", "https://intranet.example:8443/x"},
        // All at once, each in turn.
        MaskCase{R"(S-1-5-21-9-9-9-9 C:\Users\bob\a 8.8.8.8)",
                 R"(S-1-5-21-REDACTED C:\Users\REDACTED\a XXX.XXX.XXX.XXX)"},
        // Invalid UTF-8 does not stop the masking.
        MaskCase{"\xFF 10.1.1.1 \xC3", "\xFF XXX.XXX.XXX.XXX \xC3"}));

// Text of ASCII characters alone is matched with ASCII classes, other text
// with Unicode ones; on ASCII text both must mask exactly alike. A line with
// a non-ASCII character after the text sends it the Unicode way.
TEST(MaskPersonalDataUnicode, AsciiTextIsMaskedAlikeEitherWay) {
    const std::vector<std::string> pieces = {"S-1-5-21-", "C:\\Users\\", "c:\\users\\", "//", ":", "@", ".", "-",
                                             "0", "7", "19", "255", "1000", "a", "Bob", "_", " ", "\t", "<", "/"};
    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1), length(1, 40);
    int masked_somewhere = 0;
    for (int i = 0; i < 5000; ++i) {
        std::string text;
        for (std::size_t n = length(random); n > 0; --n) text += pieces[piece(random)];
        const auto ascii = mask_personal_data(text);
        const auto unicode = mask_personal_data(text + "\n\xC3\xA9");
        ASSERT_TRUE(ascii && unicode);
        ASSERT_EQ(*ascii + "\n\xC3\xA9", *unicode) << text;
        if (*ascii != text) ++masked_somewhere;
    }
    EXPECT_GT(masked_somewhere, 500);
}

TEST(MaskPersonalDataUnicode, DigitsAndBoundariesFollowUnicode) {
    // Arabic-Indic digits are digits; a letter before the address is no boundary.
    EXPECT_EQ(*mask_personal_data("S-1-5-21-\xD9\xA1-2-3-4"), "S-1-5-21-REDACTED");
    EXPECT_EQ(*mask_personal_data("\xC3\xA9" "1.2.3.4"), "\xC3\xA9" "1.2.3.4");
}

}  // namespace
}  // namespace kestrune
