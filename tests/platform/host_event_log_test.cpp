/*
 * Checks the event log that reads its channels from a fixture folder, together with the collector
 * code above it. Each channel is a folder under events, and each record is an XML file named by
 * its record number. The fixture points an environment variable at a temporary root, and the tests
 * add files and then list channels, read events or ask for log details. The last test runs the
 * same path over the shipped sample data and converts each event.
 */
#include "platform/event_log.hpp"

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "collect/event_channels/enumerate_channels.hpp"
#include "collect/heartbeat/events_conv.hpp"
#include "collect/heartbeat/events_read.hpp"
#include "core/utf16.hpp"
#include "fakes/scoped_env.hpp"
#include "fakes/temp_dir.hpp"
#include "platform/host/event_query.hpp"

namespace kestrune {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

class HostEventLog : public ::testing::Test {
protected:
    void SetUp() override {
        // A channel name may hold a slash, which a folder name cannot, so it is stored as %2F and
        // decoded when listed.
        fs::create_directories(root_.path() / "events" / "Microsoft-Windows-Demo%2FOperational");
        fs::create_directories(root_.path() / "events" / "System");
    }
    void write(const std::string& channel_folder, const std::string& file, const std::string& text) {
        std::ofstream(root_.path() / "events" / channel_folder / file) << text;
    }
    // Must be declared before fixture_, whose initialiser uses its path; members are built in this
    // order and destroyed in reverse.
    TempDir root_;
    ScopedEnv fixture_{"KESTRUNE_PLATFORM_FIXTURE", root_.path().string()};
};

TEST_F(HostEventLog, ListsDecodedChannelNames) {
    auto log = platform::make_event_log();
    auto names = enumerate_channels(*log);
    ASSERT_TRUE(names.has_value());
    EXPECT_THAT(*names, ::testing::ElementsAre("Microsoft-Windows-Demo/Operational", "System"));
}

TEST_F(HostEventLog, ReadsFilesAboveTheMarkInNumericOrderAndSeesNewFiles) {
    // Compared as text, 10.xml would sort before 9.xml; the expected order holds only if the names
    // are read as numbers.
    write("System", "9.xml", "<nine/>");
    write("System", "10.xml", "<ten/>");
    write("System", "notes.txt", "ignored");
    auto log = platform::make_event_log();
    auto first = read_channel_events(*log, ChannelConfig{"System", 0, true, false});
    ASSERT_TRUE(first.has_value());
    EXPECT_THAT(first->events, ::testing::ElementsAre("<nine/>", "<ten/>"));

    write("System", "11.xml", "<eleven/>");
    // The mark is exclusive: with 10, record 10 is not returned again and only 11 is. The same log
    // object is used, so the folder must be read afresh for each query.
    auto second = read_channel_events(*log, ChannelConfig{"System", 10, true, false});
    ASSERT_TRUE(second.has_value());
    EXPECT_THAT(second->events, ::testing::ElementsAre("<eleven/>"));
}

TEST_F(HostEventLog, LogInfoSpansTheFolderFromItsSmallestToItsLargestRecord) {
    auto log = platform::make_event_log();
    auto empty = log->log_info(u"System");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->record_count, 0u);

    write("System", "9.xml", "<nine/>");
    write("System", "12.xml", "<twelve/>");
    write("System", "notes.txt", "ignored");
    auto info = log->log_info(u"System");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->oldest_record, 9u);
    // The count is the span of record numbers, 12 - 9 + 1 = 4, although only two records exist.
    EXPECT_EQ(info->record_count, 4u);

    // A channel without a folder is an error, unlike the empty one above, which succeeds with a
    // count of zero.
    auto unknown = log->log_info(u"Nope");
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().hresult, platform::kErrorEvtChannelNotFound);
}

TEST_F(HostEventLog, UnknownChannelFailsTheQuery) {
    auto log = platform::make_event_log();
    auto read = read_channel_events(*log, ChannelConfig{"Nope", 0, true, false});
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().error.text(),
              "Failed to query channel Nope: The specified channel could not be found. (0x80073A9F)");
}

TEST(HostEventQuery, OnlyTheCollectorsQueryFormIsRead) {
    // Ties the reader to the query the collector builds: the number put in must come back out.
    EXPECT_EQ(platform::host::record_floor(utf8_to_utf16(event_query_xpath(42))), 42);
    // In turn: a stray character after the number, a missing closing bracket, no filter, and no
    // number. Each must be refused rather than read as some floor.
    for (std::u16string_view other : {u"*[System[EventRecordID > 4x]]", u"*[System[EventRecordID > 4]", u"*",
                                      u"*[System[EventRecordID > ]]"})
        EXPECT_EQ(platform::host::record_floor(other), std::nullopt);
}

TEST(SampleMachine, EveryShippedEventConverts) {
    ScopedEnv fixture("KESTRUNE_PLATFORM_FIXTURE", KESTRUNE_SAMPLE_MACHINE);
    auto log = platform::make_event_log();
    auto names = enumerate_channels(*log);
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(names->size(), 6u);
    std::size_t events = 0;
    for (const std::string& name : *names) {
        auto read = read_channel_events(*log, ChannelConfig{name, 0, true, false});
        ASSERT_TRUE(read.has_value()) << name;
        events += read->events.size();
        for (std::string& text : read->events) {
            // Takes the text out of the list, which is why the events were counted before this
            // loop.
            auto record = convert_event_xml(std::move(text));
            ASSERT_TRUE(record.has_value()) << name;
            EXPECT_EQ(record->log_name, name);
            // The message must not keep the account identifier or the profile path of the sample's
            // user.
            EXPECT_EQ(record->message.find("S-1-5-21-1"), std::string::npos);
            EXPECT_EQ(record->message.find("Users\\k.tanaka"), std::string::npos);
        }
    }
    // Fails if a channel is cut short or skipped, which the checks inside the loop would not
    // notice.
    EXPECT_EQ(events, 300u);
}

}  // namespace
}  // namespace kestrune
