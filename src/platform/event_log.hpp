// The event-log calls of the operating system, as thin as the calls
// themselves: names and rendered events come back as UTF-16 units, failures
// as the HRESULT and message text. Closing a handle is its destructor (a
// failed close is not reported). Buffer sizing, NUL trimming, decoding and
// error texts are the caller's business.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/os_error.hpp"

namespace kestrune::platform {

inline constexpr std::uint32_t kEvtQueryChannelPath = 0x1;
inline constexpr std::uint32_t kEvtQueryForwardDirection = 0x100;
inline constexpr std::uint32_t kEvtRenderEventXml = 1;

// An open channel enumeration.
class ChannelEnumHandle {
public:
    virtual ~ChannelEnumHandle() = default;
    // Writes the next channel path into `buffer`; `used` receives the units
    // written (with the NUL) or, on kErrorInsufficientBuffer, the units needed.
    virtual OsStatus next_channel_path(std::span<char16_t> buffer, std::uint32_t& used) = 0;
};

// One event of a query's result set.
class EventHandle {
public:
    virtual ~EventHandle() = default;
    // Renders the event with `flags` into `buffer` of `buffer_bytes` bytes
    // (both may be zero/null); `used_bytes` receives the bytes written or,
    // when the buffer is too small, the bytes needed.
    virtual OsStatus render(std::uint32_t flags, std::uint32_t buffer_bytes, char16_t* buffer,
                            std::uint32_t& used_bytes) = 0;
};

// An open query over one channel.
class QueryHandle {
public:
    virtual ~QueryHandle() = default;
    // Up to `count` further events, waiting at most `timeout_ms`.
    // The end of the result set is kErrorNoMoreItems.
    virtual OsResult<std::vector<std::unique_ptr<EventHandle>>> next(std::uint32_t count,
                                                                     std::uint32_t timeout_ms,
                                                                     std::uint32_t flags) = 0;
};

// What a channel's log holds: records are numbered without gaps, from the
// oldest to oldest + count - 1. An empty log has a count of 0.
struct LogInfo {
    std::uint64_t oldest_record = 0;
    std::uint64_t record_count = 0;
};

class EventLogApi {
public:
    virtual ~EventLogApi() = default;
    virtual OsResult<std::unique_ptr<ChannelEnumHandle>> open_channel_enum() = 0;
    virtual OsResult<std::unique_ptr<QueryHandle>> query(std::u16string_view path,
                                                         std::u16string_view xpath,
                                                         std::uint32_t flags) = 0;
    // The oldest record number and the record count of the channel's log.
    virtual OsResult<LogInfo> log_info(std::u16string_view path) = 0;
};

// The local machine's event log: the system's on Windows, the snapshot
// folder named by KESTRUNE_PLATFORM_FIXTURE elsewhere.
std::unique_ptr<EventLogApi> make_event_log();

}  // namespace kestrune::platform
