/*
 * Pins down the Base64, hex and percent codecs, including the input that Base64 must refuse and
 * that percent decoding must pass through.
 */
#include "core/encoding.hpp"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(Base64, RoundTripsEveryTailLength) {
    // Lengths 0 to 6 cover each remainder modulo 3 twice or more, so padding of none, one and two
    // signs is exercised.
    for (std::string_view s : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
        std::string encoded = base64_encode(bytes_of(s));
        auto decoded = base64_decode(encoded);
        ASSERT_TRUE(decoded.has_value()) << encoded;
        EXPECT_EQ(*decoded, bytes_of(s));
    }
    EXPECT_EQ(base64_encode(bytes_of("foobar")), "Zm9vYmFy");
    Bytes key(32, 0xAB);
    // 32 bytes make eleven groups of three, the last one padded, and 11 * 4 = 44.
    EXPECT_EQ(base64_encode(key).size(), 44u);
}

TEST(Base64, RejectsNonCanonicalText) {
    // "Zh==" has valid letters and padding, but its unused low bits are not zero; "Zg==" is the
    // one accepted spelling of "f".
    for (std::string_view bad : {"Zg", "Zg=", "Zh==", "Zm9=Zg==", "====", "Z===", "Zm9v\n", "Zm-v", "Zm_v",
                                 "not base64!"}) {
        EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
    }
}

TEST(Hex, LowerAndUpper) {
    const Bytes b{0x00, 0x7F, 0xAB, 0xFF};
    EXPECT_EQ(hex_lower(b), "007fabff");
    EXPECT_EQ(hex_upper(b), "007FABFF");
}

TEST(PercentDecode, KeepsMalformedEscapes) {
    EXPECT_EQ(percent_decode("a%2Fb%2e%"), "a/b.%");
    EXPECT_EQ(percent_decode("%4"), "%4");
    EXPECT_EQ(percent_decode("%G1x"), "%G1x");
}

}  // namespace
}  // namespace kestrune
