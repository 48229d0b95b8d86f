#include "collect/heartbeat/cleared_log.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "core/utf16.hpp"
#include "database/print_line.hpp"

namespace kestrune {

bool log_began_again(std::int64_t mark, const platform::LogInfo& log) {
    if (mark <= 0) return false;
    if (log.record_count == 0) return true;
    const auto read_up_to = static_cast<std::uint64_t>(mark);
    const std::uint64_t newest = log.oldest_record + log.record_count - 1;
    return newest < read_up_to || log.oldest_record > read_up_to + 1;
}

bool read_again_from_start(platform::EventLogApi& api, const ChannelConfig& channel) {
    if (channel.hwm_record <= 0) return false;
    const auto log = api.log_info(utf8_to_utf16(channel.channel_name));
    if (!log || !log_began_again(channel.hwm_record, *log)) return false;
    print_line(stdout, fmt::format("[events_read] {} was cleared or created again: reading it from its oldest record",
                                   channel.channel_name));
    return true;
}

}  // namespace kestrune
