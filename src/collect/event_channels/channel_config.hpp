// The event-log channels the collector reads, with each one's high-water mark.
#pragma once

#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrune {

struct ChannelConfig {
    std::string channel_name;
    std::int64_t hwm_record = 0;  // highest EventRecordID already stored; 0: read everything
    bool active = true;           // an inactive channel is never read
    bool dirty = false;           // changed since it was last written to event_log_channels
};

// One row of event_log_channels.
struct ChannelRow {
    std::string channel_name;
    bool active = true;
    std::int64_t hwm_record = 0;

    bool operator==(const ChannelRow&) const = default;
};

// Channel name -> its entry; the key always equals the entry's name.
using EventChannelList = std::unordered_map<std::string, ChannelConfig>;

// A channel's passes in a row whose reading a batch ended with one error
// (the system's code); kept in memory only.
struct FailedBatchRun {
    std::uint32_t hresult = 0;
    int passes = 0;
};
using FailedBatchRuns = std::unordered_map<std::string, FailedBatchRun>;

// The list shared by the collection thread's jobs. Its lock becomes unusable
// when a holder leaves by an exception, as the list may be half-changed.
class SharedEventChannelList {
public:
    class Guard {
    public:
        explicit Guard(SharedEventChannelList& owner)
            : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)),
              exceptions_(other.exceptions_) {}
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
        }
        EventChannelList& list() { return owner_->list_; }
        FailedBatchRuns& failed_batch_runs() { return owner_->failed_batch_runs_; }

    private:
        SharedEventChannelList* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    explicit SharedEventChannelList(EventChannelList list) : list_(std::move(list)) {}

    // The locked list, or nothing when the lock is unusable.
    std::optional<Guard> lock() {
        Guard guard(*this);
        if (poisoned_) return std::nullopt;
        return guard;
    }

private:
    std::mutex mutex_;
    EventChannelList list_;
    FailedBatchRuns failed_batch_runs_;
    bool poisoned_ = false;
};

}  // namespace kestrune
