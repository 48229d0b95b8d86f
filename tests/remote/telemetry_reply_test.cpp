/*
 * Checks how telemetry replies are read and telemetry payloads written. Reply text goes through
 * read_telemetry_response, which yields either a reading or a worded fault ending in its position,
 * and raw reply bytes go through reply_text, which turns them into UTF-8. The payload tests pass a
 * device id and a time and compare the whole JSON text. The tests share no state, and most compare
 * exact strings, so a changed wording, column or key order fails them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "core/json_text.hpp"
#include "remote/reply_text.hpp"
#include "remote/send_telemetry.hpp"
#include "remote/telemetry_reply.hpp"

namespace kestrune::remote {
namespace {

using nlohmann::json;

struct ReplyCase {
    std::string text;
    std::string expected;  // the fault, or "" for a reading
};

TEST(TelemetryReply, ReadingRulesAndTheirPositions) {
    // Columns count from 1 and point at the last character read. In the first duplicate case the
    // second "success" key fills columns 30 to 38, so the fault is at 38, its closing quote. A
    // number ends only at the character after it: 70000 fills columns 26 to 30 and is reported at
    // 31. Unknown keys may repeat, known ones may not, and an array is accepted in place of an
    // object when its length fits.
    const ReplyCase cases[] = {
        {R"({"success":true,"status":200,"body":{"entitlements":[],"searchEndpoints":{}}})", ""},
        {R"( {"body":{"x":1,"entitlements":["a"]},"status":200,"success":false,"more":[{}]} )", ""},
        {R"([true,200,[null,["a"]]])", ""},
        {R"({"success":true,"status":200,"success":true,"body":{}})", "duplicate field `success` at line 1 column 38"},
        {R"({"success":true,"status":200,"body":{"entitlements":1,"entitlements":2}})",
         "duplicate field `entitlements` at line 1 column 68"},
        {R"({"success":true,"status":200,"body":{},"x":1,"x":2})", ""},
        {"{\"success\":true,\n\"status\":200}", "missing field `body` at line 2 column 13"},
        {R"({"success":1,"status":200,"body":{}})", "invalid type: integer `1`, expected a boolean at line 1 column 13"},
        {R"({"success":true,"status":70000,"body":{}})", "invalid value: integer `70000`, expected u16 at line 1 column 31"},
        {R"({"success":true,"status":200,"body":null})",
         "invalid type: null, expected struct TelemetryResponseBody at line 1 column 40"},
        {R"([true,200])", "invalid length 2, expected struct TelemetryResponse with 3 elements at line 1 column 10"},
        {R"([true,200,{},4])", "invalid length 4, expected fewer elements in array at line 1 column 15"},
        {R"({"success":true,"status":200,"body":[1]})",
         "invalid length 1, expected struct TelemetryResponseBody with 2 elements at line 1 column 39"},
        {R"("ok")", "invalid type: string \"ok\", expected struct TelemetryResponse at line 1 column 4"},
        // The earliest fault in the text wins.
        {R"({"success":2,"status":"x","body":{}})", "invalid type: integer `2`, expected a boolean at line 1 column 13"},
    };
    for (const auto& c : cases) {
        auto read = read_telemetry_response(c.text);
        // A reading counts as the empty string, so one comparison covers both outcomes; an
        // unexpected fault shows its text in the failure.
        EXPECT_EQ(read ? "" : read.error(), c.expected) << c.text;
    }
}

TEST(TelemetryReply, SyntaxFaultsEndWithTheirPosition) {
    // Empty text, HTML, a cut object, text after the value and a trailing comma.
    for (std::string text : {"", "<html>", "{\"success\":true,", "{} x", "[1,]"}) {
        auto read = read_telemetry_response(text);
        ASSERT_FALSE(read) << text;
        // MatchesRegex must match the whole string, so the position has to be the very end of the
        // fault.
        EXPECT_THAT(read.error(), ::testing::MatchesRegex(".+ at line [0-9]+ column [0-9]+")) << text;
        EXPECT_THAT(read.error(), ::testing::Not(::testing::HasSubstr("json.exception"))) << text;
    }
    // The 200 brackets are never closed, yet the expected fault is the depth and not the early
    // end: nesting has to be stopped while reading, before the text runs out.
    std::string deep(200, '[');
    auto read = read_telemetry_response(R"({"success":true,"status":200,"body":{"entitlements":)" + deep);
    ASSERT_FALSE(read);
    EXPECT_THAT(read.error(), ::testing::StartsWith("recursion limit exceeded at line 1"));
}

TEST(TelemetryReply, ValuesAreKeptAsTheyCame) {
    // Neither member has its usual shape: "entitlements" is a string and "a" a number. Both must
    // survive, and only the key order changes, from z, a to a, z.
    auto read = read_telemetry_response(
        R"({"success":true,"status":200,"body":{"searchEndpoints":{"z":{"urlTemplate":"u","name":"n"},"a":1},"entitlements":"x"}})");
    ASSERT_TRUE(read);
    EXPECT_EQ(json_text(*read->body.searchEndpoints), R"({"a":1,"z":{"name":"n","urlTemplate":"u"}})");
    EXPECT_EQ(json_text(*read->body.entitlements), R"("x")");
}

TEST(ReplyText, ByteOrderMarkThenCharsetThenUtf8) {
    using namespace std::string_literals;
    struct Case {
        std::string body;
        std::optional<std::string_view> content_type;
        std::string expected;
    };
    // A byte order mark beats the charset, as the UTF-16 text labelled iso-8859-1 shows. Under
    // latin1 the byte 0x80 becomes the euro sign, as in windows-1252. An unknown charset is read
    // as UTF-8, and bad bytes or an odd last byte become U+FFFD. The s suffix keeps the zero
    // bytes, at which a plain literal would end.
    const Case cases[] = {
        {"\xEF\xBB\xBF{}", std::nullopt, "{}"},
        {"\xFF\xFE{\0}\0"s, "application/json; charset=iso-8859-1", "{}"},
        {"\xFE\xFF\0{\0\xE9\0}"s, std::nullopt, "{\xC3\xA9}"},
        {"{\0\"\0}\0"s, "application/json; Charset=\"UTF-16LE\"", "{\"}"},
        {"\xE9\x80", "application/json;charset=latin1", "\xC3\xA9\xE2\x82\xAC"},
        {"\xE9", "application/json; charset=klingon", "\xEF\xBF\xBD"},
        {"\xE9", std::nullopt, "\xEF\xBF\xBD"},
        {"\xFF\xFE{\0\0"s, std::nullopt, "{\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(reply_text(c.body, c.content_type), c.expected);
}

TEST(TelemetryPayload, FixedCountsSortedKeysAndUtcTime) {
    using namespace std::chrono;
    auto at = sys_days(2024y / May / 1) + 10h + 2min + 3s;
    std::string body = json_text(build_telemetry_payload("dev-1", at + 120ms));
    EXPECT_EQ(body,
              R"({"device_id":"dev-1","device_name":"Example Device","devices":{"active":1,"total":2},)"
              R"("events_24h":{"critical":1,"error":2,"warning":4},"events_ltd":{"critical":10,"error":20,"warning":40},)"
              R"("services":{"active":2,"total":3},"startup":{"active":3,"total":4},"tasks":{"active":4,"total":5},)"
              R"("timestamp":"2024-05-01T10:02:03.120+00:00"})");
    // The fraction has as many digits as needed in groups of three: none for whole seconds, 3 for
    // 120ms, 6 for 5us and 9 for 7ns.
    EXPECT_EQ(rfc3339_utc(at), "2024-05-01T10:02:03+00:00");
    EXPECT_EQ(rfc3339_utc(at + 5us), "2024-05-01T10:02:03.000005+00:00");
    EXPECT_EQ(rfc3339_utc(at + 7ns), "2024-05-01T10:02:03.000000007+00:00");
}

}  // namespace
}  // namespace kestrune::remote
