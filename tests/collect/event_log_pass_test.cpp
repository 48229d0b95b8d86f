/*
 * Runs run_heartbeat_pass on a fake event log and a real database, and checks the stored rows, the
 * marks and the printed lines. A pass takes the shared channel list, reads each active channel
 * above its mark (`hwm_record`), upserts the records in windows of up to 5000 and stores the marks
 * of a window after its rows. Tests simulate a restart by building a new shared list from the
 * channel table. Most cases turn on that order: a pass cut short may read records twice, but must
 * neither lose nor duplicate them.
 */
#include "collect/heartbeat/event_log_pass.hpp"

#include <functional>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "collect/event_channels/channel_list.hpp"
#include "collect/event_channels/channel_store.hpp"
#include "collect/heartbeat/cleared_log.hpp"
#include "collect/heartbeat/event_rows.hpp"
#include "collect/heartbeat/window_committed_hook.hpp"
#include "database/spine/init_database.hpp"
#include "database/spine/pool_registry.hpp"
#include "fakes/fake_event_log.hpp"
#include "fakes/storage_sandbox.hpp"

namespace kestrune {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A cleared log numbers its records from 1 again, so the creation time is what tells a new record
// from an old one with the same number.
constexpr const char* kFirstLogTime = "2026-12-01T08:00:00.0000000Z";
constexpr const char* kSecondLogTime = "2026-12-02T09:30:00.0000000Z";

// `record_id` is text so that a test can pass one that is not a number, and `channel` is what the
// record says of itself, which may differ from the log that holds it.
std::string rendered(const std::string& channel, const std::string& record_id, const std::string& data = "<Data>x</Data>",
                     const std::string& time = kFirstLogTime) {
    return "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System>"
           "<Provider Name='Demo'/><EventID Qualifiers='16384'>7036</EventID><Level>2</Level>"
           "<TimeCreated SystemTime='" + time + "'/><EventRecordID>" + record_id +
           "</EventRecordID><Channel>" + channel + "</Channel><Computer>WS</Computer></System><EventData>" + data +
           "</EventData></Event>";
}

// Gives each test an initialized database, a fake log and helpers to fill and inspect both.
// `printed_` holds the output of the latest pass() alone.
class EventLogPassTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(init_database()); }

    // `element` sets the channel named inside the records when it differs from the log they are
    // in, as with forwarded events.
    void add_events(const std::string& channel, int first, int last, const std::string& element = "") {
        for (int id = first; id <= last; ++id)
            log_.add_event(channel, id, rendered(element.empty() ? channel : element, std::to_string(id)));
    }
    // Records of the log as it is after a clear: created later, numbered anew.
    void add_later_events(const std::string& channel, int first, int last) {
        for (int id = first; id <= last; ++id)
            log_.add_event(channel, id, rendered(channel, std::to_string(id), "<Data>x</Data>", kSecondLogTime));
    }
    // A failed ASSERT leaves just this helper, not the test that called it; the test goes on with
    // the failure recorded.
    void exec(std::string_view table, std::string_view sql) {
        auto pool = get_pool(table);
        ASSERT_TRUE(pool);
        auto connection = (*pool)->get();
        ASSERT_TRUE(connection);
        ASSERT_TRUE((*connection)->exec(sql)) << sql;
    }
    // Returns the first column of the first row, so `sql` must yield a number. It uses EXPECT
    // because ASSERT needs a function that returns void.
    std::int64_t count(std::string_view sql) {
        auto pool = get_pool(kEventTable);
        auto connection = (*pool)->get();
        auto statement = (*connection)->prepare(sql);
        EXPECT_TRUE(statement) << sql;
        EXPECT_TRUE(statement->step().value_or(false));
        return statement->column_int64(0);
    }
    // The list as the table holds it (what a restart would start with).
    EventChannelList stored_list() {
        auto rows = load_channel_configs();
        EXPECT_TRUE(rows);
        return collect_channel_map(std::move(*rows));
    }
    // Runs a pass, keeping what it printed on standard output.
    Status pass(SharedEventChannelList& shared) {
        ::testing::internal::CaptureStdout();
        // An exception here would skip the end of the capture, so the test that cuts a pass short
        // calls run_heartbeat_pass directly.
        Status result = run_heartbeat_pass(shared, log_);
        printed_ = ::testing::internal::GetCapturedStdout();
        return result;
    }
    static EventChannelList channels(std::initializer_list<std::pair<std::string, std::int64_t>> entries) {
        EventChannelList list;
        for (const auto& [name, mark] : entries) list[name] = ChannelConfig{name, mark, true, true};
        // Writes the entries to the channel table as well, so that table and memory start with
        // equal marks and stored_list() later shows what the pass changed.
        EXPECT_TRUE(reconcile_channel_configs(list));
        return list;
    }

    kestrune::testing::StorageSandbox sandbox_;
    testing::FakeEventLog log_;
    std::string printed_;
};

TEST_F(EventLogPassTest, NothingNewTouchesNoDatabase) {
    add_events("System", 1, 3);
    SharedEventChannelList shared(channels({{"System", 3}}));
    // A pool opened during the set-up would still be registered and hide whether the pass itself
    // asked for one.
    kestrune::testing::clear_pool_registry();
    ASSERT_TRUE(pass(shared));
    EXPECT_EQ(printed_, "");
    EXPECT_FALSE(POOL_REGISTRY().entries.contains("event_logs"));
}

TEST_F(EventLogPassTest, WritesInChunksOf5000AndStoresEqualMarks) {
    add_events("System", 1, 7000);
    add_events("Application", 1, 5001);
    // This record is stored like the others but cannot move the mark, which stays at 5001. It also
    // makes the total 7000 + 5001 + 1 = 12002, hence a last chunk of 2002.
    log_.add_event("Application", 6000, rendered("Application", "not-a-number"));
    SharedEventChannelList shared(channels({{"System", 0}, {"Application", 0}}));
    ASSERT_TRUE(pass(shared));
    EXPECT_EQ(printed_,
              "Processing chunk 1 with 5000 records\nProcessing chunk 2 with 5000 records\n"
              "Processing chunk 3 with 2002 records\n");
    EXPECT_EQ(count("SELECT count(*) FROM event_logs"), 12002);
    EXPECT_EQ(count("SELECT count(*) FROM event_logs WHERE event_logs_id = 'System_7000' AND event_id = 7036 "
                    "AND level_display_name = 'Error' AND message = 'Param1: x' AND typeof(event_id) = 'integer'"),
              1);
    EXPECT_EQ(count("SELECT count(*) FROM event_logs WHERE event_logs_id = 'Application_not-a-number'"), 1);

    // The table and the list in memory must agree after a pass, and an entry whose mark has been
    // stored is no longer dirty.
    auto stored = stored_list();
    EXPECT_EQ(stored.at("System").hwm_record, 7000);
    EXPECT_EQ(stored.at("Application").hwm_record, 5001);
    auto guard = shared.lock();
    EXPECT_EQ(guard->list().at("System").hwm_record, 7000);
    EXPECT_EQ(guard->list().at("Application").hwm_record, 5001);
    EXPECT_FALSE(guard->list().at("System").dirty);
}

TEST_F(EventLogPassTest, NextPassQueriesAboveTheStoredMark) {
    add_events("System", 1, 5);
    SharedEventChannelList shared(channels({{"System", 0}}));
    ASSERT_TRUE(pass(shared));
    add_events("System", 6, 8);
    ASSERT_TRUE(pass(shared));
    // The last query is the read itself; the look-up that checks the record at the mark comes
    // before it.
    EXPECT_EQ(log_.queries.back().xpath, u"*[System[EventRecordID > 5]]");
    EXPECT_EQ(printed_, "Processing chunk 1 with 3 records\n");
    EXPECT_EQ(count("SELECT count(*) FROM event_logs"), 8);
}

// A channel whose query is refused is switched off and its mark goes from 40 back to 0. The pass
// still succeeds and stores the other channel's rows.
TEST_F(EventLogPassTest, AnUnqueryableChannelIsDeactivatedForGood) {
    add_events("System", 1, 2);
    log_.query_errors["Secret"] = testing::os_error(0x80070005, "Access is denied.");
    SharedEventChannelList shared(channels({{"System", 0}, {"Secret", 40}}));
    ASSERT_TRUE(pass(shared));
    EXPECT_EQ(count("SELECT count(*) FROM event_logs"), 2);
    auto stored = stored_list();
    EXPECT_FALSE(stored.at("Secret").active);
    EXPECT_EQ(stored.at("Secret").hwm_record, 0);

    log_.queries.clear();
    SharedEventChannelList restarted(stored_list());
    ASSERT_TRUE(pass(restarted));
    // System has nothing above its mark and needs no look-up, so a single query shows that Secret
    // was not tried again after the restart.
    ASSERT_EQ(log_.queries.size(), 1u);
    EXPECT_EQ(log_.queries[0].path, u"System");
}

TEST_F(EventLogPassTest, AFailedBatchKeepsWhatWasReadAndTheNextPassReadsOn) {
    add_events("Slow", 11, 200);
    add_events("System", 1, 2);
    // The channel delivers 64 records, 11 to 74, before the time-out. They are kept and the mark
    // moves to 74, so the next pass adds 75 to 200: 64 + 126 = 190 rows.
    log_.batch_errors["Slow"] = {2, testing::os_error(platform::kErrorTimeout, "The wait timed out.")};
    SharedEventChannelList shared(channels({{"Slow", 10}, {"System", 0}}));
    ASSERT_TRUE(pass(shared));
    EXPECT_EQ(count("SELECT count(*) FROM event_logs WHERE log_name = 'Slow'"), 64);
    EXPECT_EQ(stored_list().at("Slow").hwm_record, 74);
    EXPECT_TRUE(stored_list().at("Slow").active);

    log_.batch_errors.clear();
    log_.queries.clear();
    ASSERT_TRUE(pass(shared));
    // The look-up of the mark's record, then the read above the mark.
    std::vector<std::u16string> slow;
    for (const auto& query : log_.queries)
        if (query.path == u"Slow") slow.push_back(query.xpath);
    EXPECT_THAT(slow, ElementsAre(u"*[System[EventRecordID > 73]]", u"*[System[EventRecordID > 74]]"));
    EXPECT_EQ(count("SELECT count(*) FROM event_logs WHERE log_name = 'Slow'"), 190);
    EXPECT_EQ(stored_list().at("Slow").hwm_record, 200);
}

// Each letter one pass of the channel Broken: its batches fail with error
// A or B, time out (T), or it is read to its end (S).
TEST_F(EventLogPassTest, AChannelWhoseBatchesFailWithOneErrorInThreePassesInARowIsDeactivated) {
    const auto error_a = testing::os_error(0x80070006, "The handle is invalid.");
    const auto error_b = testing::os_error(0x8007000E, "Not enough memory resources are available.");
    const std::string deactivated = "[events_read] Deactivated Broken after 3 passes in a row failed: Failed to read "
                                    "batch for channel Broken: The handle is invalid. (0x80070006)\n";
    struct Case {
        std::string passes;
        bool active_after;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"AAA", false},
             {"TTTTT", true},    // a slow log is read on
             {"AATA", true},     // a time-out ends the run
             {"AASAA", true},    // so does a read to the end
             {"AASAAA", false},
             {"ABA", true},      // not one error
         }) {
        SCOPED_TRACE(c.passes);
        // Each case starts from empty tables and an empty log, since rows or marks from the case
        // before would change what is read.
        exec(kEventTable, "DELETE FROM event_logs");
        exec(kChannelTable, "DELETE FROM event_log_channels");
        log_.channels.clear();
        add_events("Broken", 1, 10);
        add_events("System", 1, 2);
        SharedEventChannelList shared(channels({{"Broken", 0}, {"System", 0}}));
        std::string said;
        for (char outcome : c.passes) {
            // Clearing first makes S the default: with no error set, the batches of this pass are
            // read to the end.
            log_.failing_batches.clear();
            if (outcome == 'A') log_.failing_batches["Broken"] = error_a;
            if (outcome == 'B') log_.failing_batches["Broken"] = error_b;
            if (outcome == 'T') log_.failing_batches["Broken"] = testing::os_error(platform::kErrorTimeout, "The wait timed out.");
            ::testing::internal::CaptureStderr();
            ASSERT_TRUE(pass(shared));
            said += ::testing::internal::GetCapturedStderr();
        }
        // The output of all passes is joined, so this also requires that the failing passes before
        // the deactivation print nothing and that the line comes once.
        EXPECT_EQ(said, c.active_after ? "" : deactivated);
        EXPECT_EQ(stored_list().at("Broken").active, c.active_after);
        EXPECT_TRUE(stored_list().at("System").active);

        log_.failing_batches.clear();
        log_.queries.clear();
        ASSERT_TRUE(pass(shared));
        // Broken's mark is 0 or its newest record, and System's is its newest, so neither needs a
        // look-up: one query per active channel.
        EXPECT_EQ(log_.queries.size(), c.active_after ? 2u : 1u);
    }
}

TEST_F(EventLogPassTest, ForwardedEventsMoveTheMarkOfTheChannelThatWasRead) {
    // The ForwardedEvents log holds records that name Security as their channel. Rows go under the
    // name in the record, but the mark belongs to the log that was read; otherwise Security would
    // be given the number 4 in place of its own 90.
    add_events("ForwardedEvents", 1, 4, "Security");
    add_events("Security", 1, 90);  // nothing new of its own
    SharedEventChannelList shared(channels({{"ForwardedEvents", 0}, {"Security", 90}}));
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(pass(shared));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(count("SELECT count(*) FROM event_logs WHERE log_name = 'Security'"), 4);
    auto stored = stored_list();
    EXPECT_EQ(stored.at("ForwardedEvents").hwm_record, 4);
    EXPECT_EQ(stored.at("Security").hwm_record, 90);
}

TEST_F(EventLogPassTest, AFailureInTheSecondWindowKeepsTheFirstWithItsMark) {
    add_events("System", 1, 6000);
    // Record 5500 falls in the second window, 5001 to 6000. Its refusal undoes that whole window,
    // so 5000 rows and the mark 5000 remain.
    exec(kEventTable, "CREATE TRIGGER refuse BEFORE INSERT ON event_logs WHEN NEW.record_id = '5500' "
                      "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    SharedEventChannelList shared(channels({{"System", 0}}));
    auto failed = pass(shared);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "Failed to upsert row into 'event_logs'");
    ASSERT_TRUE(failed.error().cause);
    EXPECT_THAT(failed.error().cause->text(), HasSubstr("disk full"));
    EXPECT_EQ(count("SELECT count(*) FROM event_logs"), 5000);
    EXPECT_EQ(stored_list().at("System").hwm_record, 5000);

    exec(kEventTable, "DROP TRIGGER refuse");
    ASSERT_TRUE(pass(shared));
    // Reading resumes above 5000, and chunk numbers start from 1 again in each pass.
    EXPECT_EQ(printed_, "Processing chunk 1 with 1000 records\n");
    EXPECT_EQ(count("SELECT count(*) FROM event_logs"), 6000);
    EXPECT_EQ(stored_list().at("System").hwm_record, 6000);
}

// The callback depends on whether a pass committed rows, not on whether it succeeded: the failed
// first pass calls it, while the successful third one, with nothing new, does not.
TEST_F(EventLogPassTest, TellsOnceAfterEachPassThatCommittedRows) {
    add_events("System", 1, 6000);
    exec(kEventTable, "CREATE TRIGGER refuse BEFORE INSERT ON event_logs WHEN NEW.record_id = '5500' "
                      "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    SharedEventChannelList shared(channels({{"System", 0}}));
    int told = 0;
    const RowsStored tell = [&] { ++told; };
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(run_heartbeat_pass(shared, log_, tell));  // the first window committed, the second refused
    // The count is copied after each pass and compared once the capture has ended, so that the
    // message of a failed comparison is not swallowed with the output.
    const int after_failed = told;
    exec(kEventTable, "DROP TRIGGER refuse");
    EXPECT_TRUE(run_heartbeat_pass(shared, log_, tell));
    const int after_rest = told;
    EXPECT_TRUE(run_heartbeat_pass(shared, log_, tell));  // nothing new
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(after_failed, 1);
    EXPECT_EQ(after_rest, 2);
    EXPECT_EQ(told, 2);
}

// Ends the pass right after the second window's commit, as a crash would.
struct CutShort {};
// The hook gets the number of the window, counted from 1, when its rows are committed but its
// marks are not yet stored. CutShort has no base class, so a handler for std::exception does not
// stop it.
void cut_after_second_window(std::size_t window) {
    if (window == 2) throw CutShort{};
}

TEST_F(EventLogPassTest, EachWindowMovesTheMarksItCoversSoACutAfterACommitRereadsOnlyThatWindow) {
    add_events("System", 1, 7000);
    add_events("Application", 1, 5500);
    SharedEventChannelList shared(channels({{"System", 0}, {"Application", 0}}));
    arm_window_committed_hook(cut_after_second_window);
    EXPECT_THROW((void)run_heartbeat_pass(shared, log_), CutShort);
    // The hook stays armed until it is replaced, so without this line the restarted pass below
    // would be cut at its second window too.
    arm_window_committed_hook(nullptr);
    EXPECT_EQ(count("SELECT count(*) FROM event_logs"), 10000);
    // The first window's marks are stored; the second window's are not.
    auto stored = stored_list();
    // Both channels start at mark 0 and number their records from 1, so the two marks add up to
    // the records covered. The sum holds however the window is shared between the channels.
    const std::int64_t first_window_mark = stored.at("System").hwm_record + stored.at("Application").hwm_record;
    EXPECT_EQ(first_window_mark, 5000);

    SharedEventChannelList restarted(std::move(stored));
    ASSERT_TRUE(pass(restarted));
    // The 5000 rows of the second window are read again and written over themselves, and the
    // remaining 2500 are added.
    EXPECT_EQ(count("SELECT count(*) FROM event_logs"), 12500);
    EXPECT_EQ(stored_list().at("System").hwm_record, 7000);
    EXPECT_EQ(stored_list().at("Application").hwm_record, 5500);
}

TEST_F(EventLogPassTest, CutShortBetweenRowsAndMarksTheNextRunRereadsWithoutDuplicates) {
    add_events("System", 1, 300);
    SharedEventChannelList shared(channels({{"System", 0}}));
    // The marks never reach the table, as if the process ended right after the rows.
    exec(kChannelTable, "CREATE TRIGGER cut BEFORE UPDATE ON event_log_channels BEGIN SELECT RAISE(ABORT, 'gone'); END");
    // The pass reports the failed mark update, yet the rows are already committed and stay.
    ASSERT_FALSE(pass(shared));
    EXPECT_EQ(count("SELECT count(*) FROM event_logs"), 300);
    EXPECT_EQ(stored_list().at("System").hwm_record, 0);

    exec(kChannelTable, "DROP TRIGGER cut");
    // Changing the rows makes the second write visible: the reread must replace each one, which an
    // unchanged row count alone would not show.
    exec(kEventTable, "UPDATE event_logs SET message = 'stale'");
    SharedEventChannelList restarted(stored_list());
    ASSERT_TRUE(pass(restarted));
    EXPECT_EQ(count("SELECT count(*) FROM event_logs"), 300);
    EXPECT_EQ(count("SELECT count(*) FROM event_logs WHERE message = 'stale'"), 0);
    EXPECT_EQ(stored_list().at("System").hwm_record, 300);
}

// Refusing Denied deactivates it, and the list is then loaded from the table again. Local exists
// just in memory and is gone by the time its mark is to be stored.
TEST_F(EventLogPassTest, AChannelDroppedFromTheListIsReported) {
    add_events("Local", 1, 2);
    add_events("Denied", 1, 1);
    log_.query_errors["Denied"] = testing::os_error(0x80070005, "Access is denied.");
    SharedEventChannelList shared(channels({{"Denied", 0}}));
    {
        // An entry the table does not hold: the reload after deactivation drops it.
        auto guard = shared.lock();
        // The guard is released at the end of this block, before the pass, which has to lock the
        // list itself.
        guard->list()["Local"] = ChannelConfig{"Local", 0, true, false};
    }
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(pass(shared));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Attempted to update non-existent channel 'Local'\n");
    // Losing the list entry costs Local its mark but not its two rows.
    EXPECT_EQ(count("SELECT count(*) FROM event_logs"), 2);
}

// The newest number is oldest + count - 1. Below the mark, or with an empty log, the numbers began
// again: 1 + 5 - 1 = 5 is under 300. If the oldest is beyond mark + 1, the gap was lost: 305 - 300
// - 1 = 4. If the log holds the mark and newer records, as with 1 to 310, numbers alone cannot
// decide and the record at the mark must be compared.
TEST(LogNumbers, SayWhetherTheLogBeganAgainWrappedOrMustBeCheckedByContent) {
    using Verdict = LogNumbers::Verdict;
    struct Case {
        std::int64_t mark;
        std::uint64_t oldest, count;
        Verdict verdict;
        std::uint64_t overwritten;
    };
    for (const Case& c : std::initializer_list<Case>{
             {0, 1, 5, Verdict::Continues, 0},            // nothing read yet: read everything anyway
             {300, 1, 300, Verdict::Continues, 0},        // newest is the mark: nothing new
             {300, 301, 10, Verdict::Continues, 0},       // every record up to the mark overwritten, none unread
             {300, 1, 310, Verdict::CheckMarkRecord, 0},  // new records above the mark: refilled or not?
             {300, 200, 150, Verdict::CheckMarkRecord, 0},
             {300, 1, 5, Verdict::BeganAgain, 0},         // cleared: ids begin again
             {300, 0, 0, Verdict::BeganAgain, 0},         // cleared, nothing new yet
             {300, 305, 10, Verdict::Overwritten, 4},     // records 301 to 304 gone unread
         }) {
        const LogNumbers numbers = judge_log_numbers(c.mark, platform::LogInfo{c.oldest, c.count});
        EXPECT_EQ(numbers.verdict, c.verdict) << "mark " << c.mark << ", oldest " << c.oldest << ", count " << c.count;
        EXPECT_EQ(numbers.overwritten, c.overwritten) << "mark " << c.mark << ", oldest " << c.oldest;
    }
}

// What a log may do between two passes, after the first stored System 1 to 300.
TEST_F(EventLogPassTest, ALogThatBeganAgainIsReadFromItsStartAndItsOldRowsStay) {
    const std::string cleared = "[events_read] System was cleared or created again: reading it from its oldest record\n";
    // `apply` changes the log between two passes; the other members state what the second pass
    // must print and leave behind. `rows_after` counts the 300 old rows plus those read anew.
    struct Case {
        const char* change;
        std::function<void()> apply;
        std::string said;  // before the chunk lines
        std::int64_t mark_after, rows_after;
    };
    // In the refilled cases the newest number is above 300, as it would be in a log that just
    // grew. What gives the clear away is the record at the mark: it has another creation time or
    // is missing.
    const std::vector<Case> cases = {
        {"cleared, five new records", [&] { log_.clear_channel("System"); add_later_events("System", 1, 5); }, cleared, 5, 305},
        {"cleared, nothing new", [&] { log_.clear_channel("System"); }, cleared, 0, 300},
        {"deleted and created again", [&] { log_.channels.erase("System"); add_later_events("System", 1, 2); }, cleared, 2, 302},
        {"cleared and refilled past the old mark",
         [&] { log_.clear_channel("System"); add_later_events("System", 1, 310); }, cleared, 310, 610},
        {"refilled past the old mark, the mark's number missing",
         [&] {
             log_.clear_channel("System");
             // Number 300 is left out, so a look-up above 299 finds 301 first. The 299 + 20 new
             // records join the 300 old rows: 619.
             add_later_events("System", 1, 299);
             add_later_events("System", 301, 320);
         },
         cleared, 320, 619},
        {"wrapped: its oldest records overwritten, all of them read",
         [&] {
             auto& system = log_.channels["System"];
             // Records 1 to 100 go, but 300 is still there with its first creation time, so the
             // log counts as continued and just 301 to 320 are read.
             system.erase(system.begin(), system.begin() + 100);
             add_later_events("System", 301, 320);
         },
         "", 320, 320},
        {"wrapped: records overwritten before they were read",
         [&] {
             log_.channels.erase("System");
             // The log now starts at 305, so 301 to 304 are lost. 16 new rows join the 300 old
             // ones, and the numbers are not taken for a new beginning.
             add_later_events("System", 305, 320);
         },
         "[events_read] System: 4 records were overwritten before they were read\n", 320, 316},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // All cases need the same start: empty tables, then records 1 to 300 read and the mark at
        // 300.
        exec(kEventTable, "DELETE FROM event_logs");
        exec(kChannelTable, "DELETE FROM event_log_channels");
        log_.channels.clear();
        add_events("System", 1, 300);
        SharedEventChannelList shared(channels({{"System", 0}}));
        ASSERT_TRUE(pass(shared));

        c.apply();
        ASSERT_TRUE(pass(shared));
        // Where nothing new is read there is no chunk line; find() then returns npos and substr()
        // gives the whole output.
        EXPECT_EQ(printed_.substr(0, printed_.find("Processing chunk")), c.said);
        EXPECT_EQ(stored_list().at("System").hwm_record, c.mark_after);
        EXPECT_EQ(count("SELECT count(*) FROM event_logs"), c.rows_after);
        // The rows from before stay as they were.
        EXPECT_EQ(count(std::string("SELECT count(*) FROM event_logs WHERE time_created = '") + kFirstLogTime + "'"), 300);

        // Said once: the next pass goes on from the new mark.
        ASSERT_TRUE(pass(shared));
        EXPECT_EQ(printed_, "");
    }
}

TEST_F(EventLogPassTest, RecordsWithTheNumbersOfOldOnesAreKeptBesideThem) {
    add_events("System", 1, 8);
    SharedEventChannelList shared(channels({{"System", 0}}));
    ASSERT_TRUE(pass(shared));
    log_.clear_channel("System");
    add_later_events("System", 1, 3);
    ASSERT_TRUE(pass(shared));
    // Numbers 4 and 5 arrive when the log simply continues from mark 3, yet old rows with these
    // numbers exist. The clash must thus be noticed in a later pass too, not just in the one that
    // saw the clear.
    add_later_events("System", 4, 5);
    ASSERT_TRUE(pass(shared));
    // Eight old rows and five new ones, even though the numbers 1 to 5 occur twice.
    EXPECT_EQ(count("SELECT count(*) FROM event_logs"), 13);
    // Old rows keep their keys; a new record meeting an old one's number takes its creation time into its key.
    EXPECT_EQ(count(std::string("SELECT count(*) FROM event_logs WHERE event_logs_id = 'System_4' AND time_created = '") +
                    kFirstLogTime + "'"),
              1);
    EXPECT_EQ(count(std::string("SELECT count(*) FROM event_logs WHERE event_logs_id = 'System_4_") + kSecondLogTime +
                    "' AND record_id = '4'"),
              1);
    // Read again (a pass cut short before its marks), each event finds its own row.
    SharedEventChannelList restarted(channels({{"System", 0}}));
    ASSERT_TRUE(pass(restarted));
    // The five records of the new log are read again and land on the rows they already have, so
    // the count stays at 13.
    EXPECT_EQ(count("SELECT count(*) FROM event_logs"), 13);
}

TEST_F(EventLogPassTest, ALogClearedDuringAPassIsReadFromItsStartByTheNext) {
    add_events("System", 1, 200);
    SharedEventChannelList shared(channels({{"System", 0}}));
    bool cleared = false;
    log_.before_batch = [&](const std::string& channel, std::size_t batch) {
        // Acts once, in the middle of the first read of System; the flag keeps the second pass
        // from clearing the log again.
        if (channel != "System" || batch != 2 || cleared) return;
        cleared = true;
        log_.clear_channel("System");
        add_later_events("System", 1, 5);
    };
    ASSERT_TRUE(pass(shared));
    ASSERT_TRUE(cleared);
    // The open query handed out what it had selected before the clear.
    EXPECT_EQ(stored_list().at("System").hwm_record, 200);

    ASSERT_TRUE(pass(shared));
    EXPECT_THAT(printed_, HasSubstr("[events_read] System was cleared or created again"));
    EXPECT_EQ(stored_list().at("System").hwm_record, 5);
    EXPECT_EQ(count(std::string("SELECT count(*) FROM event_logs WHERE time_created = '") + kSecondLogTime + "'"), 5);
    EXPECT_EQ(count("SELECT count(*) FROM event_logs"), 205);
}

TEST_F(EventLogPassTest, ALogWhoseNumbersCannotBeReadIsReadAboveItsMark) {
    add_events("System", 1, 10);
    // Without the oldest number and the count there is nothing to judge, so the pass falls back to
    // the plain read above the mark: 5 to 10, six records. The failure does not deactivate the
    // channel or end the pass.
    log_.log_info_errors["System"] = testing::os_error(0x80070005, "Access is denied.");
    SharedEventChannelList shared(channels({{"System", 4}}));
    ASSERT_TRUE(pass(shared));
    EXPECT_EQ(printed_, "Processing chunk 1 with 6 records\n");
    EXPECT_EQ(stored_list().at("System").hwm_record, 10);
}

TEST_F(EventLogPassTest, AnUnusableLockEndsThePass) {
    SharedEventChannelList shared(channels({{"System", 0}}));
    try {
        auto guard = shared.lock();
        // The guard is destroyed while the exception unwinds, and that leaves the lock unusable
        // for later holders. The pass must then return an error and not work on a list that may be
        // half changed.
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(pass(shared).error().text(), "Failed to lock channel list");
}

}  // namespace
}  // namespace kestrune
