// Converts a pass's rendered events on a thread of its own, handing them out
// in chunks, so that the next chunk is converted while the current one is
// written. At most two chunks wait at a time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "collect/heartbeat/events_conv.hpp"
#include "collect/heartbeat/events_read.hpp"
#include "core/result.hpp"

namespace kestrune {

// A record with the channel it was read from (an index into the reads).
struct SourcedRecord {
    EventLogRecord record;
    std::uint32_t source = 0;
};

class ConvertedChunks {
public:
    // Every chunk but the last holds exactly `chunk_size` records; documents
    // that do not convert are dropped.
    ConvertedChunks(std::vector<ChannelEvents> reads, std::size_t chunk_size);
    ConvertedChunks(const ConvertedChunks&) = delete;
    ConvertedChunks& operator=(const ConvertedChunks&) = delete;
    ~ConvertedChunks();  // stops the conversion and waits for it

    // The next chunk, or nothing when every record was handed out; an error
    // when the conversion itself broke down (out of memory, say).
    Result<std::optional<std::vector<SourcedRecord>>> next();

private:
    void convert(std::vector<ChannelEvents> reads, std::size_t chunk_size);
    bool hand_over(std::vector<SourcedRecord>& chunk);
    void finish(std::optional<Error> failure);

    static constexpr std::size_t kWaitingChunks = 2;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<SourcedRecord>> ready_;
    bool finished_ = false;
    bool stopping_ = false;
    std::optional<Error> failure_;
    std::thread worker_;
};

}  // namespace kestrune
