// Finding a channel whose log began again: after a clear, or after the
// channel was deleted and created again, its record ids start over, so
// reading above the old mark would miss every new record until the ids
// passed it. A busy log that overwrote records before they were read goes on
// with its numbers, and is only said.
#pragma once

#include <cstdint>
#include <functional>

#include "collect/event_channels/channel_config.hpp"
#include "collect/heartbeat/event_rows.hpp"
#include "core/result.hpp"
#include "platform/event_log.hpp"

namespace kestrune {

// What a log's numbers tell about the records after a channel's mark.
struct LogNumbers {
    enum class Verdict {
        Continues,       // read above the mark
        BeganAgain,      // newest below the mark, or empty: read from the oldest
        Overwritten,     // records after the mark gone unread; the numbering goes on
        CheckMarkRecord  // new records above a mark the log still spans: its content tells
    };
    Verdict verdict = Verdict::Continues;
    std::uint64_t overwritten = 0;  // records lost to the wrap
};

// A mark of 0 reads everything anyway. An empty log, or one whose newest
// record lies below the mark, began again. One whose oldest lies more than
// one above the mark overwrote the records between them. A log that overwrote
// only records already read goes on.
LogNumbers judge_log_numbers(std::int64_t mark, const platform::LogInfo& log);

using StoredEventCheck = std::function<Result<StoredMatch>(const EventLogRecord&)>;

// Whether the channel is to be read from its oldest record in this pass;
// says a restart or a wrap in one line naming the channel. When the log still
// spans the mark and has records above it, the record now holding the mark's
// number is looked up (one query, one event) and checked against the store:
// a log refilled past the old mark holds another event there, or none. A log
// whose numbers or mark record cannot be read, or whose mark record has no
// row to compare with, is read above its mark.
bool read_again_from_start(platform::EventLogApi& api, const ChannelConfig& channel,
                           const StoredEventCheck& stored);

}  // namespace kestrune
