/*
 * Checks conversion between UTF-16 and UTF-8 in both directions, and the repair of damaged UTF-8.
 * Lone surrogates either become U+FFFD or fail the conversion, depending on the policy passed in.
 */
#include "core/utf16.hpp"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

TEST(Utf16, DecodesPairsAndHandlesLoneSurrogatesByPolicy) {
    const std::u16string pair = u"a\U0001F600b";
    // The literal is split because a hex escape would otherwise swallow the "b" that follows it.
    EXPECT_EQ(*utf16_to_utf8(pair), "a\xF0\x9F\x98\x80" "b");

    const std::u16string lone_high = {u'x', char16_t(0xD83D), u'y'};
    const std::u16string lone_low = {char16_t(0xDE00)};
    EXPECT_EQ(*utf16_to_utf8(lone_high, LoneSurrogate::Replace), "x\xEF\xBF\xBDy");
    EXPECT_EQ(*utf16_to_utf8(lone_low, LoneSurrogate::Replace), "\xEF\xBF\xBD");
    EXPECT_EQ(utf16_to_utf8_lossy(lone_high), "x\xEF\xBF\xBDy");
    EXPECT_FALSE(utf16_to_utf8(lone_high, LoneSurrogate::Fail).has_value());
    EXPECT_FALSE(utf16_to_utf8(lone_low, LoneSurrogate::Fail).has_value());
}

TEST(Utf16, DecodesAsciiRunsBetweenLongerSequences) {
    struct Case { std::u16string in; std::string out; };
    // Switches between ASCII and longer sequences at the start, middle and end, and tests both
    // sides of the one-byte limit: 0x7F stays one byte, 0x80 becomes two.
    const Case cases[] = {
        {u"", ""},
        {u"\x7F", "\x7F"},
        {u"\x80", "\xC2\x80"},
        {u"ab\u00E9cd\u20ACe\U0001F600fg", "ab\xC3\xA9" "cd\xE2\x82\xAC" "e\xF0\x9F\x98\x80" "fg"},
        {u"\u00E9\u00E9a", "\xC3\xA9\xC3\xA9" "a"},
        {{u'a', char16_t(0xDC00), u'b', char16_t(0xD800)}, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(*utf16_to_utf8(c.in, LoneSurrogate::Replace), c.out) << c.out;
}

TEST(Utf16, LittleEndianBytesRoundTripAndOddLengthFails) {
    std::string bytes = utf8_to_utf16le_bytes("abc");
    // The length is given because the text holds zero bytes, at which the literal would otherwise
    // end.
    ASSERT_EQ(bytes, std::string("a\0b\0c\0", 6));
    std::vector<std::uint8_t> raw(bytes.begin(), bytes.end());
    EXPECT_EQ(*utf16le_bytes_to_utf8(raw), "abc");
    // Five bytes are left, so the last unit is half missing and the strict conversion fails.
    raw.pop_back();
    EXPECT_FALSE(utf16le_bytes_to_utf8(raw).has_value());
    const std::uint8_t stray[] = {0x41, 0x00, 0xAC, 0x20, 0x7F};
    EXPECT_EQ(utf16le_units(stray), u"A\u20AC");  // unit by unit, the stray last byte dropped
    EXPECT_EQ(utf8_to_utf16("h\xC3\xA9\xF0\x9F\x98\x80"), u"h\u00E9\U0001F600");
}

TEST(Utf8, SanitizeReplacesEachMaximalBadSubpart) {
    struct Case { std::string in, out; };
    const std::string r = "\xEF\xBF\xBD";
    // A replacement covers the longest start of a valid sequence, or else one byte. E2 82 is such
    // a start and gives one mark. ED cannot be followed by A0, nor F4 by 90, so there each byte
    // gets its own mark.
    const Case cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"a\xFF" "b", "a" + r + "b"},
        {"\xE2\x82", r},                 // truncated three-byte sequence: one replacement
        {"\xED\xA0\x80", r + r + r},     // encoded surrogate is not UTF-8
        {"\xC0\xAF", r + r},             // overlong form
        {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(sanitize_utf8(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kestrune
