#include "database/preferences.hpp"

#include <gtest/gtest.h>

#include "database/pool_registry.hpp"
#include "fakes/quiet_init.hpp"
#include "fakes/storage_sandbox.hpp"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using Pairs = std::vector<std::pair<std::string, std::string>>;

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto ready = testing::quiet_init();
        ASSERT_TRUE(ready) << ready.error().message;
    }
    testing::StorageSandbox sandbox_{testing::short_pool_timing(200ms)};
};

TEST_F(PreferencesTest, RoundTrip) {
    EXPECT_EQ(load_all_user_preferences().value(), Pairs{});
    EXPECT_EQ(load_user_preference("NEVER_SAVED").value(), "");

    ASSERT_TRUE(save_user_preference("DATE_FORMAT", "YYYY-MM-DD"));
    EXPECT_EQ(load_all_user_preferences().value(), (Pairs{{"DATE_FORMAT", "YYYY-MM-DD"}}));

    ASSERT_TRUE(save_user_preference("THEME", "A"));
    ASSERT_TRUE(save_user_preference("THEME", "B"));
    ASSERT_TRUE(save_user_preference("EMPTY", ""));
    EXPECT_EQ(load_user_preference("THEME").value(), "B");
    EXPECT_EQ(load_user_preference("EMPTY").value(), "");
    auto all = load_all_user_preferences().value();
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (Pairs{{"DATE_FORMAT", "YYYY-MM-DD"}, {"EMPTY", ""}, {"THEME", "B"}}));

    // Values that look like SQL or JSON are stored as plain text.
    std::string tricky = "'); DROP TABLE user_preferences; --[\"x\"]";
    ASSERT_TRUE(save_user_preference(tricky, tricky));
    EXPECT_EQ(load_user_preference(tricky).value(), tricky);
}

TEST_F(PreferencesTest, KeysAndValuesAreBoundedAndTheOldValueStays) {
    const std::string longest_key(256, 'K');
    const std::string largest_value(1 << 20, 'v');
    ASSERT_TRUE(save_user_preference(longest_key, largest_value));
    EXPECT_EQ(load_user_preference(longest_key).value(), largest_value);

    const auto long_key = save_user_preference(longest_key + "K", "x");
    ASSERT_FALSE(long_key);
    EXPECT_EQ(long_key.error().text(), "preference key is longer than 256 bytes");
    const auto large_value = save_user_preference(longest_key, largest_value + "v");
    ASSERT_FALSE(large_value);
    EXPECT_EQ(large_value.error().text(), "preference value is larger than 1 MiB");
    EXPECT_EQ(load_all_user_preferences().value(), (Pairs{{longest_key, largest_value}}));
}

TEST_F(PreferencesTest, ValueThatIsNotTextFailsTheReads) {
    {
        auto pool = get_pool("user_preferences").value();
        auto connection = pool->get().value();
        ASSERT_TRUE(connection->exec("INSERT INTO user_preferences VALUES ('NUM', X'2A')"));
    }
    auto one = load_user_preference("NUM");
    ASSERT_FALSE(one);
    EXPECT_EQ(one.error().message, "Invalid column type Blob at index: 0, name: value");
    EXPECT_FALSE(load_all_user_preferences());
}

TEST_F(PreferencesTest, NoFreeConnectionGivesThePrefsText) {
    auto pool = get_pool("user_preferences").value();
    std::vector<PooledConnection> held;
    for (int i = 0; i < 5; ++i) held.push_back(pool->get().value());
    auto saved = save_user_preference("THEME", "dark");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "Failed to get prefs connection: timed out waiting for connection");
    EXPECT_FALSE(load_user_preference("THEME"));
    held.clear();
    EXPECT_EQ(load_user_preference("THEME").value(), "");
}

TEST_F(PreferencesTest, FailedSaveReportsTheUpsertError) {
    {
        auto pool = get_pool("user_preferences").value();
        auto connection = pool->get().value();
        ASSERT_TRUE(connection->exec("DROP TABLE user_preferences"));
    }
    auto saved = save_user_preference("THEME", "dark");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "Failed to upsert row into 'user_preferences'");
    ASSERT_TRUE(saved.error().cause);
    EXPECT_EQ(saved.error().cause->message, "no such table: user_preferences");
}

}  // namespace
}  // namespace kestrune
