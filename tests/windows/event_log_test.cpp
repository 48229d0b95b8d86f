// The Event Log API. Wine only stubs it: EvtOpenChannelEnum fails without
// setting an error code, so here the error path is what runs. The channel
// list must then fail with a real error, never with "success".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "collect/event_channels/enumerate_channels.hpp"
#include "platform/event_log.hpp"

namespace kestrune {
namespace {

TEST(WindowsEventLogTest, ChannelsAreListedOrTheFailureSaysWhy) {
    auto api = platform::make_event_log();
    auto channels = enumerate_channels(*api);
    if (channels) {
        EXPECT_FALSE(channels->empty());
        return;
    }
    const std::string& text = channels.error().text();
    EXPECT_THAT(text, ::testing::StartsWith("Failed to open channel enumerator: "));
    // A failure HRESULT after the system's text, never the code of success.
    EXPECT_THAT(text, ::testing::HasSubstr(" (0x8"));
    EXPECT_THAT(text, ::testing::EndsWith(")"));
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("0x00000000")));
}

}  // namespace
}  // namespace kestrune
