// The Windows event-log calls and the reader above them, over the stand-in
// wevtapi.dll that sits beside this test (Wine loads it in place of its own
// stub): a snapshot folder served with the documented contract of each call,
// and failures injected through KESTRUNE_WEVTAPI_FAULTS.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "collect/event_channels/enumerate_channels.hpp"
#include "collect/heartbeat/events_read.hpp"
#include "core/utf16.hpp"
#include "fakes/scoped_env.hpp"
#include "fakes/temp_dir.hpp"
#include "platform/event_log.hpp"

namespace kestrune {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// An event as the system renders it, with a text of its own in its data.
std::string rendered_event(const std::string& channel, std::int64_t record_id, const std::string& data) {
    return fmt::format(
        "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System>"
        "<Provider Name='Standin'/><EventID>7036</EventID><Level>4</Level>"
        "<TimeCreated SystemTime='2026-12-01T08:00:00.1234567Z'/><EventRecordID>{}</EventRecordID>"
        "<Channel>{}</Channel></System><EventData><Data>{}</Data></EventData></Event>",
        record_id, channel, data);
}

// How many handles of the stand-in are open; the stand-in must be loaded.
DWORD open_handles() {
    using Count = DWORD(WINAPI*)();
    const HMODULE module = GetModuleHandleW(L"wevtapi.dll");
    const FARPROC found = module ? GetProcAddress(module, "StandinOpenHandleCount") : nullptr;
    const auto count = reinterpret_cast<Count>(reinterpret_cast<void*>(found));
    if (count == nullptr) {
        ADD_FAILURE() << "the stand-in wevtapi.dll is not the one loaded";
        return 0;
    }
    return count();
}

class StandinEventLogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(open_handles(), 0u) << "a previous test left handles open"; }
    void TearDown() override { EXPECT_EQ(open_handles(), 0u) << "every handle is closed by its owner"; }

    // The records first..last of a channel folder, each with the same data text.
    void write_events(const std::string& folder_name, const std::string& channel, std::int64_t first,
                      std::int64_t last, const std::string& data = "Service entered the running state") {
        const fs::path folder = root_.path() / "events" / folder_name;
        fs::create_directories(folder);
        for (std::int64_t id = first; id <= last; ++id)
            std::ofstream(folder / fmt::format("{}.xml", id), std::ios::binary) << rendered_event(channel, id, data);
    }

    std::vector<std::int64_t> read_ids(const std::string& channel, std::int64_t mark) {
        auto read = read_channel_events(*api_, ChannelConfig{channel, mark});
        EXPECT_TRUE(read) << (read ? "" : read.error().error.text());
        std::vector<std::int64_t> ids;
        if (!read) return ids;
        for (const std::string& text : read->events) {
            const auto start = text.find("<EventRecordID>") + 15;
            ids.push_back(std::stoll(text.substr(start, text.find('<', start) - start)));
        }
        return ids;
    }

    kestrune::testing::TempDir root_;
    kestrune::testing::ScopedEnv fixture_{"KESTRUNE_PLATFORM_FIXTURE", root_.path().string()};
    kestrune::testing::ScopedEnv no_faults_{"KESTRUNE_WEVTAPI_FAULTS", std::nullopt};
    std::unique_ptr<platform::EventLogApi> api_ = platform::make_event_log();
};

TEST_F(StandinEventLogTest, ChannelsAreListedWithTheirDecodedNames) {
    write_events("System", "System", 1, 1);
    write_events("Microsoft-Windows-Windows%20Defender%2FOperational", "Microsoft-Windows-Windows Defender/Operational",
                 1, 1);
    auto channels = enumerate_channels(*api_);
    ASSERT_TRUE(channels) << channels.error().text();
    EXPECT_THAT(*channels, ElementsAre("Microsoft-Windows-Windows Defender/Operational", "System"));
}

// The units of the calls: characters for a channel path, bytes for a
// rendered event, each with the size needed when the buffer is too small.
TEST_F(StandinEventLogTest, TooSmallBuffersAreAnsweredWithTheSizeNeeded) {
    write_events("Application", "Application", 5, 5);
    auto channels = api_->open_channel_enum();
    ASSERT_TRUE(channels);
    std::vector<char16_t> name(4);
    std::uint32_t used = 0;
    auto small = (*channels)->next_channel_path(name, used);
    ASSERT_FALSE(small);
    EXPECT_EQ(small.error().hresult, platform::kErrorInsufficientBuffer);
    EXPECT_EQ(used, 12u);  // "Application" and its NUL
    name.resize(used);
    ASSERT_TRUE((*channels)->next_channel_path(name, used));
    EXPECT_EQ(std::u16string(name.data()), u"Application");
    auto end = (*channels)->next_channel_path(name, used);
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error().hresult, platform::kErrorNoMoreItems);

    auto query = api_->query(u"Application", u"*[System[EventRecordID > 0]]",
                             platform::kEvtQueryChannelPath | platform::kEvtQueryForwardDirection);
    ASSERT_TRUE(query);
    auto batch = (*query)->next(64, 2000, 0);
    ASSERT_TRUE(batch);
    ASSERT_EQ(batch->size(), 1u);
    const std::u16string expected = utf8_to_utf16(rendered_event("Application", 5, "Service entered the running state"));
    std::uint32_t bytes = 0;
    auto sized = batch->front()->render(platform::kEvtRenderEventXml, 0, nullptr, bytes);
    ASSERT_FALSE(sized);
    EXPECT_EQ(sized.error().hresult, platform::kErrorInsufficientBuffer);
    EXPECT_EQ(bytes, (expected.size() + 1) * 2);  // with the NUL
    std::vector<char16_t> text(bytes / 2);
    ASSERT_FALSE(batch->front()->render(platform::kEvtRenderEventXml, bytes - 2, text.data(), bytes));
    ASSERT_TRUE(batch->front()->render(platform::kEvtRenderEventXml, bytes, text.data(), bytes));
    EXPECT_EQ(std::u16string(text.data()), expected);
    auto after = (*query)->next(64, 2000, 0);
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().hresult, platform::kErrorNoMoreItems);
}

// Batches of 64 handles, across their edges, from a mark anywhere; text
// outside ASCII and a large event come back whole.
TEST_F(StandinEventLogTest, EventsAboveTheMarkAreReadInOrderAcrossBatches) {
    write_events("System", "System", 100, 229);
    write_events("Application", "Application", 1, 1, "Zählung für Kunde 東京 🙂");
    write_events("Application", "Application", 2, 2, std::string(300000, 'x'));

    std::vector<std::int64_t> all(130);
    for (std::int64_t i = 0; i < 130; ++i) all[i] = 100 + i;
    EXPECT_EQ(read_ids("System", 0), all);
    EXPECT_EQ(read_ids("System", 163), std::vector<std::int64_t>(all.begin() + 64, all.end()));
    EXPECT_TRUE(read_ids("System", 229).empty());

    auto read = read_channel_events(*api_, ChannelConfig{"Application", 0});
    ASSERT_TRUE(read) << read.error().error.text();
    ASSERT_EQ(read->events.size(), 2u);
    EXPECT_EQ(read->events[0], rendered_event("Application", 1, "Zählung für Kunde 東京 🙂"));
    EXPECT_EQ(read->events[1], rendered_event("Application", 2, std::string(300000, 'x')));
}

TEST_F(StandinEventLogTest, AChannelThatIsNotThereFailsItsQuery) {
    auto read = read_channel_events(*api_, ChannelConfig{"Nowhere", 0});
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().stage, ChannelReadError::Stage::Query);
    EXPECT_THAT(read.error().error.text(), ::testing::StartsWith("Failed to query channel Nowhere: "));
    EXPECT_THAT(read.error().error.text(), HasSubstr("0x80073A9F"));  // Wine has no text for it
}

// A failed batch, or one that takes longer than the 2 s the reader allows,
// fails the channel even after earlier batches came; a slow batch within
// the time-out is waited for.
TEST_F(StandinEventLogTest, AFailedOrLateBatchFailsTheChannel) {
    write_events("System", "System", 1, 150);
    struct Case {
        std::string faults;
        std::string error;  // empty: all 150 events
        std::chrono::milliseconds at_least;
    };
    const Case cases[] = {
        {"batch_error=System@2", "(0x800706BE)", std::chrono::milliseconds(0)},
        {"slow_batch=System@3:6000", "(0x800705B4)", std::chrono::milliseconds(1900)},
        {"slow_batch=System@2:300", "", std::chrono::milliseconds(250)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        kestrune::testing::ScopedEnv faults("KESTRUNE_WEVTAPI_FAULTS", c.faults);
        const auto started = std::chrono::steady_clock::now();
        auto read = read_channel_events(*api_, ChannelConfig{"System", 0});
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_GE(took, c.at_least);
        if (c.error.empty()) {
            ASSERT_TRUE(read) << read.error().error.text();
            EXPECT_EQ(read->events.size(), 150u);
            continue;
        }
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().stage, ChannelReadError::Stage::Batch);
        EXPECT_THAT(read.error().error.text(), ::testing::StartsWith("Failed to read batch for channel System: "));
        EXPECT_THAT(read.error().error.text(), HasSubstr(c.error));
        EXPECT_EQ(open_handles(), 0u);
    }
}

// The log's numbers: its oldest record and how many it holds; a cleared log
// holds none and has no oldest record.
TEST_F(StandinEventLogTest, LogNumbersComeFromTheLogAndAClearedLogHasNone) {
    write_events("System", "System", 40, 59);
    auto info = api_->log_info(u"System");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->oldest_record, 40u);
    EXPECT_EQ(info->record_count, 20u);

    kestrune::testing::ScopedEnv cleared("KESTRUNE_WEVTAPI_FAULTS", "cleared=System");
    info = api_->log_info(u"System");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->oldest_record, 0u);
    EXPECT_EQ(info->record_count, 0u);
    EXPECT_TRUE(read_ids("System", 0).empty());

    auto missing = api_->log_info(u"Nowhere");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().hresult, platform::kErrorEvtChannelNotFound);
}

}  // namespace
}  // namespace kestrune
