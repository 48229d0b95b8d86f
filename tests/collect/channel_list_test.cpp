/*
 * Takes the event channel list through first start, later start, sync, reconcile and refresh, with
 * a database in a sandbox folder and a fake event log in place of the system's. A test seeds the
 * channel table with SQL or the fake with names, makes its call, and compares the resulting list
 * or error with what the table then holds. Lists and table rows are both turned into sorted
 * ChannelRow vectors, so they can be compared directly.
 */
#include "collect/event_channels/channel_list.hpp"

#include <algorithm>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "collect/event_channels/channel_store.hpp"
#include "database/spine/init_database.hpp"
#include "database/spine/pool_registry.hpp"
#include "fakes/fake_event_log.hpp"
#include "fakes/storage_sandbox.hpp"

namespace kestrune {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

class ChannelListTest : public ::testing::Test {
protected:
    // The sandbox member is constructed before SetUp runs, so the database is created inside the
    // sandbox folder.
    void SetUp() override { ASSERT_TRUE(init_database()); }

    // An ASSERT in this helper returns from the helper alone: the test is marked as failed, but
    // its body goes on.
    void exec(std::string_view sql) {
        auto pool = get_pool(kChannelTable);
        ASSERT_TRUE(pool);
        auto connection = (*pool)->get();
        ASSERT_TRUE(connection);
        ASSERT_TRUE((*connection)->exec(sql)) << sql;
    }
    std::vector<ChannelRow> table() {
        auto rows = load_channel_configs();
        EXPECT_TRUE(rows) << rows.error().text();
        std::sort(rows->begin(), rows->end(), [](auto& a, auto& b) { return a.channel_name < b.channel_name; });
        return *rows;
    }
    // Besides converting, checks that the key equals the name inside the entry and that no entry
    // is dirty. It therefore suits lists just loaded or reconciled, not ones with changes waiting
    // to be written.
    static std::vector<ChannelRow> rows_of(const EventChannelList& list) {
        std::vector<ChannelRow> rows;
        for (const auto& [name, entry] : list) {
            EXPECT_EQ(name, entry.channel_name);
            EXPECT_FALSE(entry.dirty) << name;
            rows.push_back(ChannelRow{entry.channel_name, entry.active, entry.hwm_record});
        }
        std::sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.channel_name < b.channel_name; });
        return rows;
    }

    kestrune::testing::StorageSandbox sandbox_;
    testing::FakeEventLog system_;
};

TEST_F(ChannelListTest, FirstStartWritesTheSystemChannelsAndEqualsTheTable) {
    // System is named twice and must give one row. New channels start active with mark 0.
    system_.channel_names = {u"System", u"Application", u"System"};
    auto list = init_channel_list(system_);
    ASSERT_TRUE(list) << list.error().text();
    EXPECT_THAT(table(), ElementsAre(ChannelRow{"Application", true, 0}, ChannelRow{"System", true, 0}));
    EXPECT_EQ(rows_of(*list), table());
}

TEST_F(ChannelListTest, LaterStartsTakeTheTableAndNeverAskTheSystem) {
    // Any active value other than 0 should read as true, here 7. Old is unknown to the fake system
    // and still stays in the list.
    exec("INSERT INTO event_log_channels (channel_name, active, hwm_record) VALUES ('System', 7, 120), ('Old', 0, 0)");
    // Enumerating the system's channels would now fail, so the rows below can have come from the
    // table alone.
    system_.open_enum_error = testing::os_error(0x80070005, "Access is denied.");
    auto list = init_channel_list(system_);
    ASSERT_TRUE(list) << list.error().text();
    EXPECT_THAT(rows_of(*list), ElementsAre(ChannelRow{"Old", false, 0}, ChannelRow{"System", true, 120}));
}

TEST_F(ChannelListTest, UnreadableTableFallsBackToTheSystemAndResetsRows) {
    // SQLite keeps 'abc' as text whatever the column's declared type, so reading the mark as an
    // integer fails at index 2.
    exec("INSERT INTO event_log_channels (channel_name, active, hwm_record) VALUES ('System', 0, 'abc')");
    EXPECT_EQ(load_channel_configs().error().text(),
              "Error mapping channel row: Invalid column type Text at index: 2, name: hwm_record");
    system_.channel_names = {u"System"};
    auto list = load_channel_list(system_);
    ASSERT_TRUE(list);
    // The unreadable row said inactive; the fallback builds the entry afresh, active and with mark
    // 0.
    EXPECT_THAT(rows_of(*list), ElementsAre(ChannelRow{"System", true, 0}));
}

TEST_F(ChannelListTest, StartFailures) {
    ::testing::internal::CaptureStderr();
    // Both sources are empty here: the table has no rows and the fake names no channels.
    auto empty = init_channel_list(system_);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[collect\\event_channels\\mod] Falling back to fresh system-derived list.\n");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().text(), "No channels found in system or database. Hard-failing as configured.");

    // The line break that ends the system's message must be gone from the error text, where the
    // code follows in parentheses.
    system_.open_enum_error = testing::os_error(0x80070005, "Access is denied.\r\n");
    ::testing::internal::CaptureStderr();
    auto denied = init_channel_list(system_);
    ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().text(),
              "Failed to initialize channel list: Failed to open channel enumerator: Access is denied. (0x80070005)");
}

TEST_F(ChannelListTest, ReconcileWritesOnlyDirtyEntriesThenReloads) {
    // Without dirty entries nothing is written or reloaded.
    EventChannelList clean{{"Ghost", ChannelConfig{"Ghost", 5, true, false}}};
    ASSERT_TRUE(reconcile_channel_configs(clean));
    EXPECT_EQ(clean.size(), 1u);
    EXPECT_TRUE(table().empty());

    exec("INSERT INTO event_log_channels (channel_name, active, hwm_record) VALUES ('Other', 1, 3)");
    // The values are name, mark, active and dirty, so System is written as inactive with mark 9.
    // Ghost is clean and not written; since the reload replaces the whole list with the table,
    // Ghost disappears and Other comes in.
    EventChannelList list{{"Ghost", ChannelConfig{"Ghost", 5, true, false}},
                          {"System", ChannelConfig{"System", 9, false, true}}};
    ASSERT_TRUE(reconcile_channel_configs(list));
    EXPECT_THAT(rows_of(list), ElementsAre(ChannelRow{"Other", true, 3}, ChannelRow{"System", false, 9}));
}

TEST_F(ChannelListTest, AFailedRowLeavesNoneWrittenAndAllDirty) {
    // RAISE(ABORT) undoes just the refused insert, not earlier ones in the same transaction. The
    // empty table below thus depends on the reconcile rolling back whatever it wrote before Bad.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON event_log_channels WHEN NEW.channel_name = 'Bad' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EventChannelList list{{"A", ChannelConfig{"A", 1, true, true}},
                          {"Bad", ChannelConfig{"Bad", 2, true, true}},
                          {"C", ChannelConfig{"C", 3, true, true}}};
    auto reconciled = reconcile_channel_configs(list);
    ASSERT_FALSE(reconciled);
    EXPECT_THAT(reconciled.error().text(), ::testing::StartsWith("Failed to upsert config 'Bad': "));
    EXPECT_TRUE(table().empty());
    // Entries that stay dirty are picked up by the next reconcile, so the failed write loses no
    // marks.
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](auto& e) { return e.second.dirty; }), 3);
}

TEST_F(ChannelListTest, SyncResetsAnExistingRow) {
    exec("INSERT INTO event_log_channels (channel_name, active, hwm_record) VALUES ('System', 0, 77), ('Gone', 1, 5)");
    system_.channel_names = {u"System"};
    auto list = sync_channel_list(system_);
    ASSERT_TRUE(list);
    // A sync overwrites System's 0 and 77 with active and 0, where a normal start would keep them.
    // Gone, which the system does not name, keeps its mark 5.
    EXPECT_THAT(rows_of(*list), ElementsAre(ChannelRow{"Gone", true, 5}, ChannelRow{"System", true, 0}));
}

TEST_F(ChannelListTest, RefreshWritesBackAndRefusesAnUnusableLock) {
    SharedEventChannelList shared(EventChannelList{{"System", ChannelConfig{"System", 42, true, true}}});
    ASSERT_TRUE(refresh_shared_channel_list(shared));
    EXPECT_THAT(table(), ElementsAre(ChannelRow{"System", true, 42}));

    try {
        // The exception destroys the guard while it holds the list. A refresh after that must
        // answer with an error instead of using a list its holder may have left half changed.
        auto guard = shared.lock();
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(refresh_shared_channel_list(shared).error().text(), "Failed to lock shared EventChannelList mutex");
}

}  // namespace
}  // namespace kestrune
