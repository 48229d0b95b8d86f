#include "collect/heartbeat/cleared_log.hpp"

#include <cstdio>
#include <optional>

#include <fmt/format.h>

#include "collect/heartbeat/event_rows.hpp"
#include "collect/heartbeat/events_read.hpp"
#include "core/utf16.hpp"
#include "core/print_line.hpp"

namespace kestrune {
namespace {

// The first record at or above the mark's number, converted; nothing when
// there is none or it cannot be read.
std::optional<EventLogRecord> record_from_mark(platform::EventLogApi& api, const ChannelConfig& channel) {
    auto reader = ChannelEventReader::open(api, channel.channel_name, channel.hwm_record - 1, 1);
    if (!reader) return std::nullopt;
    auto text = reader->next();
    if (!text || !*text) return std::nullopt;
    return convert_event_xml(std::move(**text));
}

// A log that still spans the mark began again when the record at the mark's
// number is gone while newer ones exist, or is another event than the one
// stored under its key.
bool mark_record_replaced(platform::EventLogApi& api, const ChannelConfig& channel, const StoredEventCheck& stored) {
    auto record = record_from_mark(api, channel);
    if (!record) return false;
    if (parse_record_mark(record->record_id) != channel.hwm_record) return true;
    auto match = stored(*record);
    return match && *match == StoredMatch::Other;
}

}  // namespace

LogNumbers judge_log_numbers(std::int64_t mark, const platform::LogInfo& log) {
    using Verdict = LogNumbers::Verdict;
    if (mark <= 0) return {};
    if (log.record_count == 0) return {Verdict::BeganAgain};
    const auto read_up_to = static_cast<std::uint64_t>(mark);
    const std::uint64_t newest = log.oldest_record + log.record_count - 1;
    if (newest < read_up_to) return {Verdict::BeganAgain};
    if (log.oldest_record > read_up_to + 1) return {Verdict::Overwritten, log.oldest_record - read_up_to - 1};
    if (newest > read_up_to && log.oldest_record <= read_up_to) return {Verdict::CheckMarkRecord};
    return {};
}

bool read_again_from_start(platform::EventLogApi& api, const ChannelConfig& channel,
                           const StoredEventCheck& stored) {
    using Verdict = LogNumbers::Verdict;
    if (channel.hwm_record <= 0) return false;
    const auto log = api.log_info(utf8_to_utf16(channel.channel_name));
    if (!log) return false;
    const LogNumbers numbers = judge_log_numbers(channel.hwm_record, *log);
    if (numbers.verdict == Verdict::Overwritten)
        print_line(stdout, fmt::format("[events_read] {}: {} records were overwritten before they were read",
                                       channel.channel_name, numbers.overwritten));
    const bool began_again = numbers.verdict == Verdict::BeganAgain ||
                             (numbers.verdict == Verdict::CheckMarkRecord && mark_record_replaced(api, channel, stored));
    if (began_again)
        print_line(stdout, fmt::format("[events_read] {} was cleared or created again: reading it from its oldest record",
                                       channel.channel_name));
    return began_again;
}

}  // namespace kestrune
