#include "collect/heartbeat/events_read.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/utf16.hpp"
#include "fakes/fake_event_log.hpp"

namespace kestrune {
namespace {

using ::testing::ElementsAre;
using fakes::FakeEvent;
using fakes::FakeEventLog;

ChannelConfig channel(std::string name, std::int64_t mark) { return ChannelConfig{std::move(name), mark, true, false}; }

TEST(EventsRead, QueryText) {
    EXPECT_EQ(event_query_xpath(0), "*[System[EventRecordID > 0]]");
    EXPECT_EQ(event_query_xpath(-5), "*[System[EventRecordID > -5]]");
    EXPECT_EQ(event_query_xpath(9223372036854775807), "*[System[EventRecordID > 9223372036854775807]]");
}

TEST(EventsRead, ReadsAboveTheMarkInBatchesOf64AndClosesEveryHandle) {
    FakeEventLog log;
    for (int id = 1; id <= 150; ++id) log.add_event("System", id, "<Event>" + std::to_string(id) + "</Event>");
    auto read = read_channel_events(log, channel("System", 10));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->channel_name, "System");
    EXPECT_EQ(read->hwm_record, 10);
    ASSERT_EQ(read->events.size(), 140u);
    EXPECT_EQ(read->events.front(), "<Event>11</Event>");
    EXPECT_EQ(read->events.back(), "<Event>150</Event>");
    ASSERT_EQ(log.queries.size(), 1u);
    EXPECT_EQ(log.queries[0].path, u"System");
    EXPECT_EQ(log.queries[0].xpath, u"*[System[EventRecordID > 10]]");
    EXPECT_EQ(log.queries[0].flags, 0x101u);
    EXPECT_THAT(log.next_counts, ElementsAre(64, 64, 64, 64));
    EXPECT_THAT(log.next_timeouts, ElementsAre(2000, 2000, 2000, 2000));
    EXPECT_EQ(*log.open_handles, 0);
}

TEST(EventsRead, NothingAboveTheMarkIsNothingNew) {
    FakeEventLog log;
    log.add_event("System", 1, "<Event/>");
    auto read = read_channel_events(log, channel("System", 1));
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->events.empty());
}

TEST(EventsRead, QueryAndBatchFailuresFailTheChannel) {
    FakeEventLog log;
    for (int id = 1; id <= 100; ++id) log.add_event("Slow", id, "<Event/>");
    log.batch_errors["Slow"] = {2, fakes::os_error(platform::kErrorTimeout, "This operation returned because the timeout period expired.\r\n")};
    log.query_errors["Denied"] = fakes::os_error(0x80070005, "Access is denied.\r\n");

    auto unknown = read_channel_events(log, channel("Nope", 0));
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().stage, ChannelReadError::Stage::Query);
    EXPECT_EQ(unknown.error().error.text(),
              "Failed to query channel Nope: The specified channel could not be found. (0x80073A9F)");

    auto denied = read_channel_events(log, channel("Denied", 0));
    ASSERT_FALSE(denied.has_value());
    EXPECT_EQ(denied.error().error.text(), "Failed to query channel Denied: Access is denied. (0x80070005)");

    auto slow = read_channel_events(log, channel("Slow", 0));
    ASSERT_FALSE(slow.has_value());
    EXPECT_EQ(slow.error().stage, ChannelReadError::Stage::Batch);
    EXPECT_EQ(slow.error().error.text(),
              "Failed to read batch for channel Slow: This operation returned because the timeout period expired. "
              "(0x800705B4)");
    EXPECT_EQ(*log.open_handles, 0);
}

TEST(EventsRead, RenderFailuresSkipTheEventAndEmptyRendersGiveEmptyTexts) {
    FakeEventLog log;
    log.add_event("App", 1, "<a/>");
    log.add_event("App", 2, "<b/>", FakeEvent::Render::Fail);
    log.add_event("App", 3, "<c/>", FakeEvent::Render::Empty);
    log.add_event("App", 4, "<d/>");
    ::testing::internal::CaptureStderr();
    auto read = read_channel_events(log, channel("App", 0));
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(read.has_value());
    EXPECT_THAT(read->events, ElementsAre("<a/>", "", "<d/>"));
    EXPECT_EQ(err, "[events_read] Failed to render an event for App: The event could not be rendered. (0x80073A9A)\n");
    EXPECT_EQ(*log.open_handles, 0);
}

TEST(EventsRead, TrimsOneTrailingNulAndReplacesLoneSurrogates) {
    FakeEventLog log;
    log.channels["App"].push_back(FakeEvent{1, u"<x/>", FakeEvent::Render::Ok});            // no NUL: whole
    log.channels["App"].push_back(FakeEvent{2, std::u16string(u"<y/>\0\0", 6), FakeEvent::Render::Ok});  // one NUL dropped
    log.channels["App"].push_back(FakeEvent{3, std::u16string{u'<', char16_t(0xDC00), u'>', u'\0'}, FakeEvent::Render::Ok});
    log.channels["App"].push_back(FakeEvent{4, u"<odd", FakeEvent::Render::Ok});
    log.channels["App"].back().rendered.push_back(u'\0');
    auto read = read_channel_events(log, channel("App", 0));
    ASSERT_TRUE(read.has_value());
    EXPECT_THAT(read->events, ElementsAre("<x/>", std::string("<y/>\0", 5), "<\xEF\xBF\xBD>", "<odd"));
}

}  // namespace
}  // namespace kestrune
