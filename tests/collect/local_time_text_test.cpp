#include "collect/sweep/local_time_text.hpp"

#include <regex>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

using namespace std::chrono;

TEST(LocalTimeText, FractionTakesTheFewestExactDigitsAndTheOffsetItsSign) {
    const auto base = sys_days{2024y / 5 / 1} + 11h + 45min + 30s;
    const struct {
        system_clock::duration fraction;
        seconds offset;
        const char* text;
    } cases[] = {
        {0ns, 0s, "2024-05-01T11:45:30+00:00"},
        {500ms, 2h, "2024-05-01T13:45:30.500+02:00"},
        {123456us, 0s, "2024-05-01T11:45:30.123456+00:00"},
        {1ns, 0s, "2024-05-01T11:45:30.000000001+00:00"},
        {120ms, -(3h + 30min), "2024-05-01T08:15:30.120-03:30"},
        {0ns, 13h, "2024-05-02T00:45:30+13:00"},  // the offset moves the date
    };
    for (const auto& c : cases)
        EXPECT_EQ(rfc3339_text(base + c.fraction, c.offset), c.text) << c.text;
}

TEST(LocalTimeText, NowHasTheShape) {
    EXPECT_TRUE(std::regex_match(local_time_text_now(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?[+-]\d\d:\d\d)")));
}

}  // namespace
}  // namespace kestrune
