/*
 * Fills the event table with generated rows whose content follows from the row index, the row
 * count, the mix and the given time, so equal arguments generate equal rows. fill_event_logs holds
 * one pooled connection and works chunk by chunk, one transaction each, building each event once
 * and writing it again under another key when it has a twin. An error stops the filling, and
 * chunks already committed stay.
 */
#include "event_fill.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/time_text.hpp"
#include "database/spine/pool_registry.hpp"
#include "database/spine/transaction.hpp"
#include "database/spine/upsert.hpp"

namespace kestrune::bench {
namespace {

using namespace std::chrono;

constexpr long kChunkRows = 5000;

const char* const kLogs[] = {"System", "Application", "Security", "Setup", "Microsoft-Windows-PowerShell/Operational"};
const char* const kLevels[] = {"Information", "Information", "Information", "Warning", "Error", "Critical"};
const char* const kProviders[] = {"Service Control Manager", "Microsoft-Windows-Kernel-General", "EventLog",
                                  "Microsoft-Windows-Security-Auditing", "Application Error", "Schannel",
                                  "Microsoft-Windows-DistributedCOM", "Microsoft-Windows-WindowsUpdateClient"};

// Six microsecond digits and a fixed 0 make seven decimals: 1,500 microseconds become ".0015000Z".
std::string stored_time(system_clock::time_point t) {
    const auto whole = floor<seconds>(t);
    return date_time_text(whole) + fmt::format(".{:06}0Z", floor<microseconds>(t - whole).count());
}

// One event in this many is written twice: 0.35% of the events in pairs.
constexpr long kEventsPerTwin = 571;

// In the skewed mix only multiples of 10 reach the table, and their remainder by 8 is even, so
// entries 0, 2, 4 and 6 share the remaining tenth. The dominant provider is entry 3 and gains
// nothing from it.
const char* provider_of(long i, EventMix mix) {
    if (mix == EventMix::Skewed && i % 10 != 0) return "Microsoft-Windows-Security-Auditing";
    return kProviders[i % 8];
}

std::vector<ColumnValue> event_row(long i, system_clock::time_point time, const char* level, long event_id,
                                   EventMix mix) {
    // The key must stay the first column, because fill_event_logs rewrites values[0] for a twin.
    // The multiplier in the message code is odd, so different indexes below 2^32 give different
    // codes.
    const std::string id = std::to_string(i);
    return {
        {"event_logs_id", "evt-" + id},
        {"record_id", id},
        {"log_name", std::string(kLogs[i % 5])},
        {"level_display_name", std::string(level)},
        {"provider_name", std::string(provider_of(i, mix))},
        {"time_created", stored_time(time)},
        {"container_log", std::string(kLogs[i % 5])},
        {"event_id", static_cast<std::int64_t>(event_id)},
        {"message", fmt::format("The {} service entered the stopped state after {} attempts (code 0x{:08X}).",
                                kProviders[(i / 7) % 8], i % 97, static_cast<unsigned>(i * 2654435761u))},
    };
}

// The event takes the next row's place with its twin; the newest event is
// the one before the last.
bool has_twin(long i, long rows, EventMix mix) {
    return mix != EventMix::Even && (i % kEventsPerTwin == kEventsPerTwin / 2 || i == rows - 2);
}

}  // namespace

EventMix event_mix_from_environment() {
    const char* mix = std::getenv("KESTRUNE_BENCH_EVENTS");
    const std::string_view name = mix ? mix : "even";
    if (name == "even") return EventMix::Even;
    if (name == "twins") return EventMix::Twins;
    if (name == "skewed") return EventMix::Skewed;
    // mix cannot be null here, since an unset variable has already returned as "even".
    std::fprintf(stderr, "KESTRUNE_BENCH_EVENTS is \"even\", \"twins\" or \"skewed\", not \"%s\"\n", mix);
    std::exit(1);
}

Status fill_event_logs(long rows, system_clock::time_point now, EventMix mix) {
    auto pool = get_pool("event_logs");
    if (!pool) return std::unexpected(pool.error());
    auto connection = (*pool)->get();
    if (!connection) return std::unexpected(connection.error());
    for (long first = 0; first < rows; first += kChunkRows) {
        auto transaction = connection->get().transaction();
        if (!transaction) return std::unexpected(transaction.error());
        for (long i = first; i < std::min(rows, first + kChunkRows); ++i) {
            // The last rows are the recent serious events, in 200 groups;
            // the others spread over the 30 days before.
            const bool recent = i >= rows - kRecentAlertRows;
            // The last row lies 1 ms before now, the first recent one 1000 ms. Older rows share
            // 2,592,000 seconds, which is 30 days: row 500,000 of 1,000,000 falls 15 days after
            // the start. Multiplying before dividing keeps the integer result from collapsing to
            // 0. With 1000 rows or fewer, all are recent.
            const auto time = recent ? now - milliseconds(rows - i) : now - hours(24 * 30) + seconds(i * 2'592'000L / rows);
            auto values = recent ? event_row(i, time, "Error", 1000 + i % 200, mix)
                                 : event_row(i, time, kLevels[i % 6], 1000 + i % 400, mix);
            if (auto written = upsert_row(connection->get(), "event_logs", {"event_logs_id"}, values); !written)
                return std::unexpected(written.error());
            // The increment happens only for an event with a twin and uses up the next index. If
            // that index belongs to the next chunk, the twin is dropped and the next chunk writes
            // an ordinary event there, so the row count still holds.
            if (!has_twin(i, rows, mix) || ++i == std::min(rows, first + kChunkRows)) continue;
            // Only the key changes, as from evt-285 to evt-285-twin; the record_id stays that of
            // the first event.
            values[0].value = std::get<std::string>(values[0].value) + "-twin";
            if (auto written = upsert_row(connection->get(), "event_logs", {"event_logs_id"}, values); !written)
                return std::unexpected(written.error());
        }
        if (auto committed = transaction->commit(); !committed) return std::unexpected(committed.error());
    }
    return {};
}

}  // namespace kestrune::bench
