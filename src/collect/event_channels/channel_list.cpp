/*
 * Keeps the in-memory channel list and its database table in step, driven by the dirty flags.
 * Reconciling writes the dirty entries and reloads the table; a sync feeds the system's channels
 * through that same path by marking them dirty. At the start the table is preferred and the system
 * is the fallback, while later refreshes just reconcile under the shared lock.
 */
#include "collect/event_channels/channel_list.hpp"

#include <cstdio>

#include "collect/event_channels/channel_store.hpp"
#include "collect/event_channels/enumerate_channels.hpp"
#include "core/print_line.hpp"

namespace kestrune {

EventChannelList collect_channel_map(std::vector<ChannelRow> rows) {
    EventChannelList list;
    for (ChannelRow& row : rows) {
        // The key needs its own copy, as the row's name is moved into the entry below.
        std::string name = row.channel_name;
        list.insert_or_assign(std::move(name),
                              ChannelConfig{std::move(row.channel_name), row.hwm_record, row.active, false});
    }
    return list;
}

std::vector<ChannelRow> collect_channel_entries(const EventChannelList& list) {
    std::vector<ChannelRow> rows;
    for (const auto& [name, entry] : list)
        if (entry.dirty) rows.push_back(ChannelRow{entry.channel_name, entry.active, entry.hwm_record});
    return rows;
}

Status reconcile_channel_configs(EventChannelList& list) {
    const std::vector<ChannelRow> dirty = collect_channel_entries(list);
    // This return also skips the reload, so changes made to the table elsewhere are not picked up
    // while no entry is dirty.
    if (dirty.empty()) return {};
    if (auto written = upsert_channel_configs(dirty); !written) return written;
    auto rows = load_channel_configs();
    if (!rows) return std::unexpected(rows.error());
    // Replaced only after both the write and the reload succeeded. If the reload fails, the
    // entries are still dirty and the next call writes them again.
    list = collect_channel_map(std::move(*rows));
    return {};
}

Result<EventChannelList> sync_channel_list(platform::EventLogApi& api) {
    auto names = enumerate_channels(api);
    if (!names) return std::unexpected(names.error());
    EventChannelList list;
    for (std::string& name : *names) {
        std::string key = name;
        // Mark 0 replaces a stored one: a channel known with mark 500 goes back to 0 and is read
        // from its start.
        list.insert_or_assign(std::move(key), ChannelConfig{std::move(name), 0, true, true});
    }
    if (auto reconciled = reconcile_channel_configs(list); !reconciled) return std::unexpected(reconciled.error());
    return list;
}

Result<EventChannelList> load_channel_list(platform::EventLogApi& api) {
    // A load error is dropped here and treated like an empty table: both lead to asking the
    // system.
    if (auto rows = load_channel_configs(); rows && !rows->empty()) return collect_channel_map(std::move(*rows));
    auto list = sync_channel_list(api);
    if (!list) return list;
    if (list->empty()) return fail("No channels found in system or database.");
    return list;
}

Result<EventChannelList> init_channel_list(platform::EventLogApi& api) {
    if (auto list = load_channel_list(api)) return list;
    print_line(stderr, "[collect\\event_channels\\mod] Falling back to fresh system-derived list.");
    auto list = sync_channel_list(api);
    if (!list) return fail("Failed to initialize channel list: " + list.error().text());
    if (list->empty()) return fail("No channels found in system or database. Hard-failing as configured.");
    return list;
}

Status refresh_shared_channel_list(SharedEventChannelList& shared) {
    // The guard holds the lock through the database work, and an exception thrown there makes the
    // lock unusable for later callers.
    auto guard = shared.lock();
    if (!guard) return fail("Failed to lock shared EventChannelList mutex");
    return reconcile_channel_configs(guard->list());
}

}  // namespace kestrune
