/*
 * Checks that enumerate_channels returns channel names as UTF-8, enlarges its buffer for long
 * names and reports failures with the system's text. FakeEventLog supplies the names and records
 * buffer sizes and open handles, which must be back at zero after success and after a failure
 * midway.
 */
#include "collect/event_channels/enumerate_channels.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_event_log.hpp"

namespace kestrune {
namespace {

using ::testing::ElementsAre;
using fakes::FakeEventLog;

TEST(EnumerateChannels, ReturnsNamesAndClosesTheEnumeration) {
    FakeEventLog log;
    log.channel_names = {u"Application", u"Microsoft-Windows-TaskScheduler/Operational", u"System"};
    auto names = enumerate_channels(log);
    ASSERT_TRUE(names.has_value()) << names.error().text();
    EXPECT_THAT(*names, ElementsAre("Application", "Microsoft-Windows-TaskScheduler/Operational", "System"));
    EXPECT_EQ(*log.open_handles, 0);
}

TEST(EnumerateChannels, GrowsTheBufferToTheReportedSizeAndKeepsIt) {
    FakeEventLog log;
    const std::u16string long_name(1500, u'L');
    log.channel_names = {u"A", long_name, u"B"};
    auto names = enumerate_channels(log);
    ASSERT_TRUE(names.has_value());
    EXPECT_THAT(*names, ElementsAre("A", std::string(1500, 'L'), "B"));
    // "A" fits in 1024. The long name is refused, then read with 1500 + 1 for the terminator. The
    // larger buffer then serves "B" and the call that finds the end.
    EXPECT_THAT(log.enum_buffer_sizes, ElementsAre(1024, 1024, 1501, 1501, 1501));
}

TEST(EnumerateChannels, ReplacesLoneSurrogates) {
    FakeEventLog log;
    log.channel_names = {std::u16string{u'A', char16_t(0xD800), u'B'}};
    auto names = enumerate_channels(log);
    ASSERT_TRUE(names.has_value());
    // The literal is split because a "B" directly after \xBD would be read as another hex digit.
    EXPECT_THAT(*names, ElementsAre("A\xEF\xBF\xBD" "B"));
}

TEST(EnumerateChannels, Failures) {
    FakeEventLog cannot_open;
    cannot_open.open_enum_error = fakes::os_error(0x80070005, "Access is denied.\r\n");
    EXPECT_EQ(enumerate_channels(cannot_open).error().text(),
              "Failed to open channel enumerator: Access is denied. (0x80070005)");

    FakeEventLog fails_midway;
    fails_midway.channel_names = {u"A", u"B"};
    // The first name is read and the second call fails: the names so far are given up, and an
    // empty system text leaves just the code.
    fails_midway.enum_error_at = {1, fakes::os_error(0x8007000E, "")};
    EXPECT_EQ(enumerate_channels(fails_midway).error().text(), "Error enumerating channels: 0x8007000E");
    EXPECT_EQ(*fails_midway.open_handles, 0);
}

}  // namespace
}  // namespace kestrune
