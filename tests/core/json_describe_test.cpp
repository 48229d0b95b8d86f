/*
 * Checks the words that describe a parsed JSON value, by kind and, for scalars, by value.
 */
#include "core/json_describe.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kestrune {
namespace {

TEST(JsonDescribe, NamesEveryKind) {
    struct Case { const char* json; const char* words; };
    // The largest unsigned 64-bit number is still an integer; one more is parsed as a double and
    // shows its shortest digits filled up with zeros. A whole double keeps ".0", so 25.0 does not
    // read like an integer.
    const Case cases[] = {
        {"null", "null"},
        {"true", "boolean `true`"},
        {"false", "boolean `false`"},
        {"5", "integer `5`"},
        {"-1", "integer `-1`"},
        {"18446744073709551615", "integer `18446744073709551615`"},
        {"25.0", "floating point `25.0`"},
        {"1.5", "floating point `1.5`"},
        {"1e3", "floating point `1000.0`"},
        {"0.001", "floating point `0.001`"},
        {"-2.5e-7", "floating point `-0.00000025`"},
        {"18446744073709551616", "floating point `18446744073709552000.0`"},
        {R"("a\"b\\c")", R"(string "a\"b\\c")"},
        {"[1]", "sequence"},
        {"{}", "map"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe_json_value(nlohmann::json::parse(c.json)), c.words) << c.json;
}

}  // namespace
}  // namespace kestrune
