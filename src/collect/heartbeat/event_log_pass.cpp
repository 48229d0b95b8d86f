#include "collect/heartbeat/event_log_pass.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "collect/event_channels/channel_list.hpp"
#include "collect/heartbeat/event_rows.hpp"
#include "collect/heartbeat/event_windows.hpp"
#include "collect/heartbeat/window_committed_hook.hpp"
#include "database/pool_registry.hpp"
#include "database/print_line.hpp"
#include "database/transaction.hpp"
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

// Reads and writes the windows of one pass; `wrote` tells whether rows were
// written, `stored` whether a window of them was committed.
Status write_windows(SharedEventChannelList& shared, platform::EventLogApi& api, std::vector<ChannelConfig> active,
                     bool& wrote, bool& stored) {
    EventWindows windows(api, std::move(active), EVENT_CHUNK_SIZE);
    EventWriter writer;
    PassMarks marks;
    for (std::size_t number = 1;;) {
        auto window = windows.next();
        if (!window) return std::unexpected(window.error());
        if (!*window) return {};
        // A log that began again is read from its start: its mark goes back
        // to 0, then up with the rows committed.
        for (std::uint32_t source : (*window)->read_from_start) marks[windows.channels()[source].channel_name] = 0;
        if (!(*window)->records.empty()) {
            wrote = true;
            if (auto written = write_window(writer, number, **window, windows.channels(), marks); !written)
                return written;
            stored = true;
            window_committed(number++);
        }
        if (!(*window)->unqueryable.empty()) {
            std::vector<std::string> names;
            for (std::uint32_t source : (*window)->unqueryable) names.push_back(windows.channels()[source].channel_name);
            if (auto deactivated = deactivate(shared, names); !deactivated) return deactivated;
        }
        if (auto stored = store_marks(shared, marks); !stored) return stored;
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
