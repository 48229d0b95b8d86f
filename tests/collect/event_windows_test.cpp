/*
 * Drives EventWindows over an in-memory event log and checks how it cuts many channels into
 * windows of records. Each test fills the fake log, sets a mark per channel and calls next() until
 * it gives no window. Records carry their channel's index in the list as source, and the same
 * index marks channels that ended or could not be queried. The fake's count of open handles shows
 * whether reading, or giving up early, released everything.
 */
#include "collect/heartbeat/event_windows.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_event_log.hpp"

namespace kestrune {
namespace {

using ::testing::ElementsAre;

std::string document(const std::string& channel, int record) {
    return "<Channel>" + channel + "</Channel><EventRecordID>" + std::to_string(record) +
           "</EventRecordID><EventID>1</EventID>";
}

// The fixture's log is a member, so it outlives each EventWindows that a test builds over it.
class EventWindowsTest : public ::testing::Test {
protected:
    // Every thousandth document does not convert.
    void add(const std::string& channel, int count) {
        for (int i = 1; i <= count; ++i) log_.add_event(channel, i, i % 1000 == 0 ? "<dropped/>" : document(channel, i));
    }
    // The order of the marks matters, since the tests' source numbers are positions in this list.
    static std::vector<ChannelConfig> channels(std::initializer_list<std::pair<std::string, std::int64_t>> marks) {
        std::vector<ChannelConfig> list;
        for (const auto& [name, mark] : marks) list.push_back(ChannelConfig{name, mark, true, false});
        return list;
    }

    testing::FakeEventLog log_;
};

TEST_F(EventWindowsTest, FullWindowsAcrossChannelsThenTheRestInOrder) {
    add("A", 7000);
    add("B", 5013);
    log_.query_errors["Denied"] = testing::os_error(0x80070005, "Access is denied.");
    EventWindows windows(log_, channels({{"A", 0}, {"Denied", 0}, {"B", 0}}), 5000);
    std::vector<std::size_t> sizes;
    std::vector<std::uint32_t> sources, unqueryable;
    std::string last_a;
    // Windows are filled by converted records, not by documents read: 7000 - 7 and 5013 - 5 give
    // 12001, so 5000, 5000 and 2001.
    while (auto window = windows.next().value()) {
        sizes.push_back(window->records.size());
        unqueryable.insert(unqueryable.end(), window->unqueryable.begin(), window->unqueryable.end());
        for (const SourcedRecord& item : window->records) {
            // Noting only changes of source proves the order: a return to A after B would add a
            // second 0.
            if (sources.empty() || sources.back() != item.source) sources.push_back(item.source);
            if (item.source == 0) last_a = item.record.record_id;
        }
    }
    // 12013 documents, 12 of which do not convert.
    EXPECT_THAT(sizes, ElementsAre(5000, 5000, 2001));
    EXPECT_THAT(sources, ElementsAre(0, 2));
    EXPECT_THAT(unqueryable, ElementsAre(1));
    EXPECT_EQ(last_a, "6999");
    EXPECT_EQ(*log_.open_handles, 0);
}

TEST_F(EventWindowsTest, EachChannelIsReadAboveItsMark) {
    add("A", 30);
    add("B", 30);
    // The mark itself is excluded: above 25 come 26 to 30, above 28 only 29 and 30.
    EventWindows windows(log_, channels({{"A", 25}, {"B", 28}}), 5000);
    auto window = windows.next().value();
    ASSERT_TRUE(window);
    std::vector<std::string> read;
    for (const SourcedRecord& item : window->records) read.push_back(item.record.log_name + item.record.record_id);
    EXPECT_THAT(read, ElementsAre("A26", "A27", "A28", "A29", "A30", "B29", "B30"));
    EXPECT_FALSE(windows.next().value());
}

TEST_F(EventWindowsTest, AFailedBatchKeepsWhatWasReadBeforeIt) {
    add("Slow", 200);
    add("B", 2);
    log_.batch_errors["Slow"] = {3, testing::os_error(platform::kErrorTimeout, "The wait timed out.")};
    EventWindows windows(log_, channels({{"Slow", 0}, {"B", 0}}), 5000);
    auto window = windows.next().value();
    ASSERT_TRUE(window);
    ASSERT_EQ(window->records.size(), 128u + 2u);
    EXPECT_EQ(window->records[127].record.record_id, "128");
    // A batch that fails after the query succeeded is reported under ended, not here.
    EXPECT_TRUE(window->unqueryable.empty());
    // Each channel's end, the failed batch with its error.
    ASSERT_EQ(window->ended.size(), 2u);
    ASSERT_TRUE(window->ended[0].failure);
    EXPECT_EQ(window->ended[0].failure->hresult, platform::kErrorTimeout);
    EXPECT_EQ(window->ended[0].failure->error.text(),
              "Failed to read batch for channel Slow: The wait timed out. (0x800705B4)");
    EXPECT_EQ(window->ended[1].source, 1u);
    EXPECT_FALSE(window->ended[1].failure);
}

TEST_F(EventWindowsTest, NothingToReadGivesOneWindowWithoutRecordsThatSaysTheReadEnded) {
    add("A", 3);
    EventWindows windows(log_, channels({{"A", 3}}), 5000);
    auto window = windows.next().value();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->records.empty());
    ASSERT_EQ(window->ended.size(), 1u);
    EXPECT_EQ(window->ended[0].source, 0u);
    EXPECT_FALSE(window->ended[0].failure);
    // The end of a channel is handed out once, even with no records; only then does next() come
    // back empty.
    EXPECT_FALSE(windows.next().value().has_value());
}

TEST_F(EventWindowsTest, StopsCleanlyWhenAbandoned) {
    add("A", 30000);
    {
        // The inner scope destroys the reader with most of A unread, so its handles must be closed
        // by the time the destructor returns.
        EventWindows windows(log_, channels({{"A", 0}}), 100);
        EXPECT_EQ(windows.next().value()->records.size(), 100u);
    }
    EXPECT_EQ(*log_.open_handles, 0);
}

}  // namespace
}  // namespace kestrune
