#include "collect/heartbeat/event_log_pass.hpp"

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "collect/event_channels/channel_list.hpp"
#include "collect/heartbeat/converted_chunks.hpp"
#include "collect/heartbeat/event_rows.hpp"
#include "collect/heartbeat/events_read.hpp"
#include "database/pool_registry.hpp"
#include "database/print_line.hpp"
#include "database/transaction.hpp"

namespace kestrune {
namespace {

struct ReadOutcome {
    std::vector<ChannelEvents> reads;
    std::vector<std::string> unqueryable;
};

ReadOutcome read_active_channels(platform::EventLogApi& api, const std::vector<ChannelConfig>& snapshot) {
    ReadOutcome outcome;
    for (const ChannelConfig& channel : snapshot) {
        if (!channel.active) continue;
        auto read = read_channel_events(api, channel);
        if (read) {
            if (!read->events.empty()) outcome.reads.push_back(std::move(*read));
        } else if (read.error().stage == ChannelReadError::Stage::Query) {
            outcome.unqueryable.push_back(channel.channel_name);
        }
        // A failed batch drops this pass's events of the channel; its mark stays.
    }
    return outcome;
}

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

Status store_marks(SharedEventChannelList& shared, const std::unordered_map<std::string, std::int64_t>& marks) {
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

}  // namespace

Status run_heartbeat_pass(SharedEventChannelList& shared, platform::EventLogApi& api) {
    std::vector<ChannelConfig> snapshot;
    {
        auto guard = shared.lock();
        if (!guard) return fail("Failed to lock channel list");
        for (const auto& [name, entry] : guard->list()) snapshot.push_back(entry);
    }

    ReadOutcome outcome = read_active_channels(api, snapshot);
    std::vector<std::string> sources;
    for (const ChannelEvents& read : outcome.reads) sources.push_back(read.channel_name);
    ConvertedChunks chunks(std::move(outcome.reads), EVENT_CHUNK_SIZE);

    if (!outcome.unqueryable.empty())
        if (auto deactivated = deactivate(shared, outcome.unqueryable); !deactivated) return deactivated;

    auto chunk = chunks.next();
    if (!chunk) return std::unexpected(chunk.error());
    if (!*chunk) return {};

    auto pool = get_pool(kEventTable);
    if (!pool) return fail(fmt::format("Pool error (event_logs): {}", pool.error().text()));
    auto connection = (*pool)->get();
    if (!connection) return fail(fmt::format("Failed to get connection from pool: {}", connection.error().text()));
    BulkWriteScope bulk_write(connection->get());

    // Marks belong to the channel that was read, whatever the record's own
    // Channel element says (forwarded events name their origin).
    std::unordered_map<std::string, std::int64_t> marks;
    for (std::size_t number = 1; *chunk; ++number) {
        auto transaction = Transaction::begin(connection->get());
        if (!transaction) return std::unexpected(transaction.error());
        print_line(stdout, fmt::format("Processing chunk {} with {} records", number, (*chunk)->size()));
        for (SourcedRecord& item : **chunk) {
            const auto mark = parse_record_mark(item.record.record_id);
            auto written = upsert_event_row(connection->get(), std::move(item.record));
            if (!written) return std::unexpected(written.error());  // the transaction rolls back
            if (mark) {
                auto [entry, fresh] = marks.try_emplace(sources[item.source], 0);
                if (*mark > entry->second) entry->second = *mark;
            }
        }
        if (auto committed = transaction->commit(); !committed) return committed;
        chunk = chunks.next();
        if (!chunk) return std::unexpected(chunk.error());
    }

    if (marks.empty()) return {};
    return store_marks(shared, marks);
}

}  // namespace kestrune
