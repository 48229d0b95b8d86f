/*
 * Checks saving and loading of user preferences, from plain round trips through the size limits to
 * rows that hold no text, a pool with no free connection and a missing table. Most steps go
 * through the save and load functions. Where those cannot produce a state, a test takes a
 * connection from the pool that they draw on and changes the table or holds the connection. Every
 * test runs on its own fixture, so none sees what another saved.
 */
#include "database/preferences/preferences.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "database/spine/pool_registry.hpp"
#include "fakes/quiet_init.hpp"
#include "fakes/storage_sandbox.hpp"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using Pairs = std::vector<std::pair<std::string, std::string>>;

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sandbox is a member, so it already stands when SetUp runs and initialization happens
        // inside it.
        auto ready = testing::quiet_init();
        // A fatal failure here keeps the test body from running on a store that was never set up.
        ASSERT_TRUE(ready) << ready.error().message;
    }
    // The short timing bounds how long a request waits on a full pool, which
    // NoFreeConnectionGivesThePrefsText has to sit through.
    testing::StorageSandbox sandbox_{testing::short_pool_timing(200ms)};
};

TEST_F(PreferencesTest, RoundTrip) {
    // An empty store is a success with no pairs, and a key never saved loads as an empty string,
    // not as an error.
    EXPECT_EQ(load_all_user_preferences().value(), Pairs{});
    EXPECT_EQ(load_user_preference("NEVER_SAVED").value(), "");

    ASSERT_TRUE(save_user_preference("DATE_FORMAT", "YYYY-MM-DD"));
    EXPECT_EQ(load_all_user_preferences().value(), (Pairs{{"DATE_FORMAT", "YYYY-MM-DD"}}));

    ASSERT_TRUE(save_user_preference("THEME", "A"));
    ASSERT_TRUE(save_user_preference("THEME", "B"));
    ASSERT_TRUE(save_user_preference("EMPTY", ""));
    EXPECT_EQ(load_user_preference("THEME").value(), "B");
    // A saved empty value loads just like a missing key; only the full list below tells them
    // apart, since it contains EMPTY.
    EXPECT_EQ(load_user_preference("EMPTY").value(), "");
    auto all = load_all_user_preferences().value();
    // Sorted first, so the comparison does not depend on the order in which the rows come back.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (Pairs{{"DATE_FORMAT", "YYYY-MM-DD"}, {"EMPTY", ""}, {"THEME", "B"}}));

    // Values that look like SQL or JSON are stored as plain text.
    std::string tricky = "'); DROP TABLE user_preferences; --[\"x\"]";
    // The same text serves as key and value, so both have to pass through unaltered.
    ASSERT_TRUE(save_user_preference(tricky, tricky));
    EXPECT_EQ(load_user_preference(tricky).value(), tricky);
}

TEST_F(PreferencesTest, KeysAndValuesAreBoundedAndTheOldValueStays) {
    const std::string longest_key(256, 'K');
    // 1 << 20 is 1048576 bytes, exactly 1 MiB. Both limits are inclusive: this pair is accepted,
    // and one byte more on either side is refused below.
    const std::string largest_value(1 << 20, 'v');
    ASSERT_TRUE(save_user_preference(longest_key, largest_value));
    EXPECT_EQ(load_user_preference(longest_key).value(), largest_value);

    const auto long_key = save_user_preference(longest_key + "K", "x");
    ASSERT_FALSE(long_key);
    EXPECT_EQ(long_key.error().text(), "preference key is longer than 256 bytes");
    const auto large_value = save_user_preference(longest_key, largest_value + "v");
    ASSERT_FALSE(large_value);
    EXPECT_EQ(large_value.error().text(), "preference value is larger than 1 MiB");
    // Neither refused save left a trace: the 257-byte key is absent and the old value was not cut
    // or replaced.
    EXPECT_EQ(load_all_user_preferences().value(), (Pairs{{longest_key, largest_value}}));
}

TEST_F(PreferencesTest, TheWholeStoreIsBoundedAndMayStillShrink) {
    // Keys and values together up to 16 MiB: sixteen of the largest pairs.
    const std::size_t value_size = kLargestPreferenceValue - 3;
    // Each key, K00 to K15, has three bytes, so a pair takes value_size + 3 =
    // kLargestPreferenceValue bytes and sixteen of them fill the store to the last byte.
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(save_user_preference(fmt::format("K{:02}", i), std::string(value_size, 'v'))) << i;

    const auto more = save_user_preference("MORE", "x");
    ASSERT_FALSE(more);
    EXPECT_EQ(more.error().text(), "preference store would be larger than 16 MiB");
    // The value alone is within its own limit; it is the one byte added to the total that gets it
    // refused.
    const auto grown = save_user_preference("K00", std::string(value_size + 1, 'w'));
    ASSERT_FALSE(grown);
    EXPECT_EQ(grown.error().text(), "preference store would be larger than 16 MiB");
    EXPECT_EQ(load_user_preference("K00").value(), std::string(value_size, 'v'));
    EXPECT_EQ(load_user_preference("MORE").value(), "");

    // A full store still takes a smaller value, and then what fits beside it.
    ASSERT_TRUE(save_user_preference("K00", "small"));
    // Replacing K00 brought its pair down to 3 + 5 = 8 bytes, so the 5 bytes of this pair now fit.
    ASSERT_TRUE(save_user_preference("MORE", "x"));
    EXPECT_EQ(load_all_user_preferences().value().size(), 17u);
}

TEST_F(PreferencesTest, AValueThatIsNotTextIsReadAsTextOrPassedOverAndNamed) {
    {
        auto pool = get_pool("user_preferences").value();
        auto connection = pool->get().value();
        // Written by SQL because save_user_preference takes only text. The NULL and the blobs need
        // a direct insert.
        ASSERT_TRUE(connection->exec("INSERT INTO user_preferences VALUES ('THEME', 'dark'), ('NONE', NULL), "
                                     "('UTF8_BLOB', X'6C69676874'), ('RAW_BLOB', X'FF00')"));
    }
    ::testing::internal::CaptureStderr();
    auto all = load_all_user_preferences();
    const std::string named = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(all) << all.error().text();
    std::sort(all->begin(), all->end());
    // The blob that is valid UTF-8 is kept as text. NULL and the bytes FF 00, which are not UTF-8,
    // are left out without failing the whole load.
    EXPECT_EQ(*all, (Pairs{{"THEME", "dark"}, {"UTF8_BLOB", "light"}}));
    EXPECT_EQ(named,
              "[DB-INTERNAL] Preference \"NONE\" holds no value (Null): passed over\n"
              "[DB-INTERNAL] Preference \"UTF8_BLOB\" holds Blob: read as text\n"
              "[DB-INTERNAL] Preference \"RAW_BLOB\" holds no text (Blob): passed over\n");

    ::testing::internal::CaptureStderr();
    // Loading one key follows the same rules, with an empty string for a value passed over. The
    // captured output is dropped here.
    EXPECT_EQ(load_user_preference("UTF8_BLOB").value(), "light");
    EXPECT_EQ(load_user_preference("NONE").value(), "");
    EXPECT_EQ(load_user_preference("RAW_BLOB").value(), "");
    ::testing::internal::GetCapturedStderr();
}

TEST_F(PreferencesTest, NoFreeConnectionGivesThePrefsText) {
    auto pool = get_pool("user_preferences").value();
    std::vector<PooledConnection> held;
    // Five held connections use up the pool, so the save below can only wait until it times out.
    for (int i = 0; i < 5; ++i) held.push_back(pool->get().value());
    auto saved = save_user_preference("THEME", "dark");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "Failed to get prefs connection: timed out waiting for connection");
    EXPECT_FALSE(load_user_preference("THEME"));
    // Clearing the vector gives the connections back, and the load then succeeds; the timed-out
    // save stored nothing.
    held.clear();
    EXPECT_EQ(load_user_preference("THEME").value(), "");
}

TEST_F(PreferencesTest, FailedSaveReportsTheUpsertError) {
    {
        auto pool = get_pool("user_preferences").value();
        auto connection = pool->get().value();
        // The table goes while the pool stays usable, so the save gets its connection and fails at
        // the statement itself.
        ASSERT_TRUE(connection->exec("DROP TABLE user_preferences"));
    }
    auto saved = save_user_preference("THEME", "dark");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "Failed to upsert row into 'user_preferences'");
    // The outer message names the failed step and the cause carries SQLite's own text. The cause
    // is asserted before it is read.
    ASSERT_TRUE(saved.error().cause);
    EXPECT_EQ(saved.error().cause->message, "no such table: user_preferences");
}

}  // namespace
}  // namespace kestrune
