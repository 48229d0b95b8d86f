/*
 * Runs the conversion of read events as a bounded producer and consumer pair. The worker thread
 * converts texts channel by channel and queues full chunks, while next() takes them from the front
 * in the same order. Both sides wait on one condition variable, each with its own predicate, and
 * the queue, the flags and the failure are touched only under the mutex.
 */
#include "collect/heartbeat/converted_chunks.hpp"

#include <exception>
#include <utility>

namespace kestrune {

// The thread may use the mutex, the queue and the flags at once, so worker_ has to stay the last
// member: the others are then built before it starts.
ConvertedChunks::ConvertedChunks(std::vector<ChannelEvents> reads, std::size_t chunk_size)
    : worker_(&ConvertedChunks::convert, this, std::move(reads), chunk_size) {}

ConvertedChunks::~ConvertedChunks() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

Result<std::optional<std::vector<SourcedRecord>>> ConvertedChunks::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty() || finished_; });
    // Chunks already queued go out before a failure or the end is reported.
    if (ready_.empty()) {
        if (failure_) return std::unexpected(*failure_);
        return std::nullopt;
    }
    std::vector<SourcedRecord> chunk = std::move(ready_.front());
    ready_.pop_front();
    changed_.notify_all();
    return chunk;
}

// Queues the chunk, waiting while the queue is full; false once stopped.
bool ConvertedChunks::hand_over(std::vector<SourcedRecord>& chunk) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ready_.size() < kWaitingChunks || stopping_; });
    if (stopping_) return false;
    ready_.push_back(std::move(chunk));
    chunk.clear();
    changed_.notify_all();
    return true;
}

void ConvertedChunks::finish(std::optional<Error> failure) {
    std::lock_guard lock(mutex_);
    finished_ = true;
    failure_ = std::move(failure);
    changed_.notify_all();
}

void ConvertedChunks::convert(std::vector<ChannelEvents> reads, std::size_t chunk_size) try {
    std::vector<SourcedRecord> chunk;
    chunk.reserve(chunk_size);
    bool running = true;
    for (std::size_t source = 0; running && source < reads.size(); ++source) {
        for (std::string& text : reads[source].events) {
            auto record = convert_event_xml(std::move(text));
            std::string().swap(text);  // the rendered text is no longer needed
            if (!record) continue;
            chunk.push_back(SourcedRecord{std::move(*record), static_cast<std::uint32_t>(source)});
            if (chunk.size() == chunk_size) {
                // A stop clears `running`, which also ends the outer loop and keeps the partial
                // chunk from being queued below.
                if (!(running = hand_over(chunk))) break;
                chunk.reserve(chunk_size);
            }
        }
    }
    if (running && !chunk.empty()) hand_over(chunk);
    finish(std::nullopt);
} catch (const std::exception& broken) {
    finish(Error(broken.what()));
}

}  // namespace kestrune
