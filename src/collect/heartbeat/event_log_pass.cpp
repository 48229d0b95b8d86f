#include "collect/heartbeat/event_log_pass.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "collect/event_channels/channel_list.hpp"
#include "collect/heartbeat/cleared_log.hpp"
#include "collect/heartbeat/event_rows.hpp"
#include "collect/heartbeat/event_windows.hpp"
#include "collect/heartbeat/window_committed_hook.hpp"
#include "database/spine/pool_registry.hpp"
#include "core/print_line.hpp"
#include "database/spine/transaction.hpp"
#include "platform/memory.hpp"

namespace kestrune {
namespace {

// Highest record committed in this pass, by channel read.
using PassMarks = std::unordered_map<std::string, std::int64_t>;

// Deactivates the channels that cannot be queried, writing them back (which
// reloads the list from the table).
Status deactivate(SharedEventChannelList& shared, const std::vector<std::string>& names) {
    auto guard = shared.lock();
    if (!guard) return fail("Failed to lock channel list for deactivation");
    EventChannelList& list = guard->list();
    for (const std::string& name : names) {
        auto entry = list.find(name);
        if (entry == list.end()) continue;
        entry->second.active = false;
        entry->second.hwm_record = 0;
        entry->second.dirty = true;
    }
    return reconcile_channel_configs(list);
}

// Counts, for each channel whose reading ended, its passes in a row that a
// batch ended with the same error: a read to the end or a time-out (one
// slow batch) ends the run. Returns the channels whose run reached
// FAILED_PASSES_BEFORE_DEACTIVATION, each said in one line.
Result<std::vector<std::string>> channels_failing_for_good(SharedEventChannelList& shared,
                                                           const std::vector<EventWindow::ReadEnd>& ended,
                                                           const std::vector<ChannelConfig>& channels) {
    if (ended.empty()) return std::vector<std::string>();
    auto guard = shared.lock();
    if (!guard) return fail("Failed to lock channel list");
    FailedBatchRuns& runs = guard->failed_batch_runs();
    std::vector<std::string> failing;
    for (const EventWindow::ReadEnd& end : ended) {
        const std::string& name = channels[end.source].channel_name;
        if (!end.failure || end.failure->hresult == platform::kErrorTimeout) {
            runs.erase(name);
            continue;
        }
        FailedBatchRun& run = runs[name];
        run.passes = run.hresult == end.failure->hresult ? run.passes + 1 : 1;
        run.hresult = end.failure->hresult;
        if (run.passes < FAILED_PASSES_BEFORE_DEACTIVATION) continue;
        runs.erase(name);
        print_line(stderr, fmt::format("[events_read] Deactivated {} after {} passes in a row failed: {}", name,
                                       FAILED_PASSES_BEFORE_DEACTIVATION, end.failure->error.text()));
        failing.push_back(name);
    }
    return failing;
}

// Stores the marks that changed.
Status store_marks(SharedEventChannelList& shared, const PassMarks& marks) {
    if (marks.empty()) return {};
    auto guard = shared.lock();
    if (!guard) return fail("Failed to lock channel list");
    EventChannelList& list = guard->list();
    for (const auto& [name, mark] : marks) {
        auto entry = list.find(name);
        if (entry == list.end()) {
            print_line(stderr, fmt::format("Attempted to update non-existent channel '{}'", name));
            continue;
        }
        if (entry->second.hwm_record != mark) {
            entry->second.hwm_record = mark;
            entry->second.dirty = true;
        }
    }
    return reconcile_channel_configs(list);
}

// The pass's one connection to event_logs, taken when the first row is due
// and set up for bulk writing while it lives.
class EventWriter {
public:
    Status open() {
        if (connection_) return {};
        auto pool = get_pool(kEventTable);
        if (!pool) return fail(fmt::format("Pool error (event_logs): {}", pool.error().text()));
        auto connection = (*pool)->get();
        if (!connection)
            return fail(fmt::format("Failed to get connection from pool: {}", connection.error().text()));
        connection_.emplace(std::move(*connection));
        bulk_write_.emplace(connection_->get());
        return {};
    }
    Connection& connection() { return connection_->get(); }

private:
    std::optional<PooledConnection> connection_;
    std::optional<BulkWriteScope> bulk_write_;  // ends before the connection goes back
};

// Writes one window in one transaction, raising the marks of the channels
// it covers as it goes; the marks count only once the commit succeeded.
Status write_window(EventWriter& writer, std::size_t number, EventWindow& window,
                    const std::vector<ChannelConfig>& channels, PassMarks& marks) {
    if (auto opened = writer.open(); !opened) return opened;
    Connection& connection = writer.connection();
    auto transaction = Transaction::begin(connection);
    if (!transaction) return std::unexpected(transaction.error());
    print_line(stdout, fmt::format("Processing chunk {} with {} records", number, window.records.size()));
    PassMarks raised = marks;
    for (SourcedRecord& item : window.records) {
        const auto mark = parse_record_mark(item.record.record_id);
        auto written = upsert_event_row(connection, std::move(item.record));
        if (!written) return std::unexpected(written.error());  // the transaction rolls back
        // Marks belong to the channel that was read, whatever the record's
        // own Channel element says (forwarded events name their origin).
        if (mark) {
            auto [entry, fresh] = raised.try_emplace(channels[item.source].channel_name, 0);
            if (*mark > entry->second) entry->second = *mark;
        }
    }
    if (auto committed = transaction->commit(); !committed) return committed;
    marks = std::move(raised);
    return {};
}

// Channels whose log began again are read from their oldest record: their
// marks go back to 0 at once, then up with the rows committed. The check of
// a mark's record against the store uses the pass's writing connection.
Status plan_reads(SharedEventChannelList& shared, platform::EventLogApi& api, std::vector<ChannelConfig>& active,
                  EventWriter& writer, PassMarks& marks) {
    const StoredEventCheck stored = [&writer](const EventLogRecord& record) -> Result<StoredMatch> {
        if (auto opened = writer.open(); !opened) return std::unexpected(opened.error());
        return match_stored_event(writer.connection(), record);
    };
    for (ChannelConfig& channel : active) {
        if (!read_again_from_start(api, channel, stored)) continue;
        channel.hwm_record = 0;
        marks[channel.channel_name] = 0;
    }
    return store_marks(shared, marks);
}

// Reads and writes the windows of one pass; `wrote` tells whether rows were
// written, `stored` whether a window of them was committed.
Status write_windows(SharedEventChannelList& shared, platform::EventLogApi& api, std::vector<ChannelConfig> active,
                     bool& wrote, bool& stored) {
    EventWriter writer;
    PassMarks marks;
    if (auto planned = plan_reads(shared, api, active, writer, marks); !planned) return planned;
    EventWindows windows(api, std::move(active), EVENT_CHUNK_SIZE);
    for (std::size_t number = 1;;) {
        auto window = windows.next();
        if (!window) return std::unexpected(window.error());
        if (!*window) return {};
        if (!(*window)->records.empty()) {
            wrote = true;
            if (auto written = write_window(writer, number, **window, windows.channels(), marks); !written)
                return written;
            stored = true;
            window_committed(number++);
        }
        std::vector<std::string> names;
        for (std::uint32_t source : (*window)->unqueryable) names.push_back(windows.channels()[source].channel_name);
        auto failing = channels_failing_for_good(shared, (*window)->ended, windows.channels());
        if (!failing) return std::unexpected(failing.error());
        for (std::string& name : *failing) {
            marks.erase(name);  // a deactivated channel keeps mark 0
            names.push_back(std::move(name));
        }
        if (!names.empty())
            if (auto deactivated = deactivate(shared, names); !deactivated) return deactivated;
        if (auto kept = store_marks(shared, marks); !kept) return kept;
    }
}

}  // namespace

Status run_heartbeat_pass(SharedEventChannelList& shared, platform::EventLogApi& api, const RowsStored& rows_stored) {
    std::vector<ChannelConfig> active;
    {
        auto guard = shared.lock();
        if (!guard) return fail("Failed to lock channel list");
        for (const auto& [name, entry] : guard->list())
            if (entry.active) active.push_back(entry);
    }
    bool wrote = false;
    bool stored = false;
    Status outcome = write_windows(shared, api, std::move(active), wrote, stored);
    // The windows, the bulk write's page cache and the reading thread are
    // gone by now: hand the freed memory back, so that the idle program is
    // as small after a large pass as before it.
    if (wrote) platform::release_free_memory();
    if (stored && rows_stored) rows_stored();
    return outcome;
}

}  // namespace kestrune
