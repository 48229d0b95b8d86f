// The event-log calls on Windows, each handle closed by its owner.
#include <windows.h>
#include <winevt.h>

#include <string>
#include <utility>

#include "platform/event_log.hpp"
#include "platform/os_error.hpp"
#include "platform/win/system_error_text.hpp"

namespace kestrune::platform {
namespace {

// Call this straight after the failed call, since another system call may replace the thread's
// last error. The number and the text are both made from the same code.
OsError last_error() {
    const std::uint32_t code = failed_call_code(GetLastError());
    return OsError{failed_call_hresult(code), system_error_text(code)};
}

// Owns one EVT_HANDLE.
class EvtHandle {
public:
    // Takes ownership. Null is accepted, so a handle can be wrapped first and checked afterwards,
    // as log_info does.
    explicit EvtHandle(EVT_HANDLE handle) : handle_(handle) {}
    EvtHandle(const EvtHandle&) = delete;
    EvtHandle& operator=(const EvtHandle&) = delete;
    ~EvtHandle() {
        if (handle_ != nullptr) EvtClose(handle_);
    }
    EVT_HANDLE get() const { return handle_; }

private:
    EVT_HANDLE handle_;
};

class WinChannelEnum final : public ChannelEnumHandle {
public:
    explicit WinChannelEnum(EVT_HANDLE handle) : handle_(handle) {}
    // The buffer size and the used count are in characters, not bytes. The count is handed back on
    // failure too, so that a caller whose buffer was too small learns the size to bring.
    OsStatus next_channel_path(std::span<char16_t> buffer, std::uint32_t& used) override {
        DWORD used_units = 0;
        const BOOL ok = EvtNextChannelPath(handle_.get(), static_cast<DWORD>(buffer.size()),
                                           reinterpret_cast<LPWSTR>(buffer.data()), &used_units);
        used = used_units;
        if (!ok) return std::unexpected(last_error());
        return {};
    }

private:
    EvtHandle handle_;
};

// One event out of a query's batch. It owns its handle, so it can be rendered more than once and
// outlive the batch it came in.
class WinEvent final : public EventHandle {
public:
    explicit WinEvent(EVT_HANDLE handle) : handle_(handle) {}
    OsStatus render(std::uint32_t flags, std::uint32_t buffer_bytes, char16_t* buffer,
                    std::uint32_t& used_bytes) override {
        DWORD used = 0;
        DWORD properties = 0;
        // Unlike the channel call above, EvtRender counts its buffer in bytes although the pointer
        // is to characters. A buffer of 100 characters has to be passed as 200.
        const BOOL ok = EvtRender(nullptr, handle_.get(), flags, buffer_bytes, buffer, &used, &properties);
        // Set before the result is looked at, because a buffer that is too small fails and reports
        // the needed size here.
        used_bytes = used;
        if (!ok) return std::unexpected(last_error());
        return {};
    }

private:
    EvtHandle handle_;
};

class WinQuery final : public QueryHandle {
public:
    explicit WinQuery(EVT_HANDLE handle) : handle_(handle) {}
    OsResult<std::vector<std::unique_ptr<EventHandle>>> next(std::uint32_t count, std::uint32_t timeout_ms,
                                                             std::uint32_t flags) override {
        std::vector<EVT_HANDLE> raw(count, nullptr);
        DWORD returned = 0;
        // The end of the results also arrives as a failed call, with ERROR_NO_MORE_ITEMS, so a
        // caller has to tell that code from a real error.
        if (!EvtNext(handle_.get(), count, raw.data(), timeout_ms, flags, &returned))
            return std::unexpected(last_error());
        std::vector<std::unique_ptr<EventHandle>> events;
        events.reserve(returned);
        // Each raw handle passes to a WinEvent, which closes it. Fewer events than asked for may
        // come back, and the slots past returned stay null and are not wrapped.
        for (DWORD i = 0; i < returned && i < count; ++i) events.push_back(std::make_unique<WinEvent>(raw[i]));
        return events;
    }

private:
    EvtHandle handle_;
};

class WinEventLog final : public EventLogApi {
public:
    OsResult<std::unique_ptr<ChannelEnumHandle>> open_channel_enum() override {
        EVT_HANDLE handle = EvtOpenChannelEnum(nullptr, 0);
        if (handle == nullptr) return std::unexpected(last_error());
        return std::make_unique<WinChannelEnum>(handle);
    }

    OsResult<std::unique_ptr<QueryHandle>> query(std::u16string_view path, std::u16string_view xpath,
                                                 std::uint32_t flags) override {
        // A string view need not end in a zero, which the system call relies on, so both texts are
        // copied into strings first.
        const std::u16string path_z(path);
        const std::u16string xpath_z(xpath);
        EVT_HANDLE handle = EvtQuery(nullptr, reinterpret_cast<LPCWSTR>(path_z.c_str()),
                                     reinterpret_cast<LPCWSTR>(xpath_z.c_str()), flags);
        if (handle == nullptr) return std::unexpected(last_error());
        return std::make_unique<WinQuery>(handle);
    }

    OsResult<LogInfo> log_info(std::u16string_view path) override {
        const std::u16string path_z(path);
        // The handle is closed on each return below, including those for a failed property.
        const EvtHandle log(EvtOpenLog(nullptr, reinterpret_cast<LPCWSTR>(path_z.c_str()), EvtOpenChannelPath));
        if (log.get() == nullptr) return std::unexpected(last_error());
        // The two numbers come from separate calls, so a log that is being written to may change
        // between them.
        auto oldest = log_property(log, EvtLogOldestRecordNumber);
        if (!oldest) return std::unexpected(oldest.error());
        auto count = log_property(log, EvtLogNumberOfLogRecords);
        if (!count) return std::unexpected(count.error());
        return LogInfo{*oldest, *count};
    }

private:
    // A number of the log; an empty log reports null, read as 0.
    static OsResult<std::uint64_t> log_property(const EvtHandle& log, EVT_LOG_PROPERTY_ID property) {
        EVT_VARIANT value{};
        DWORD used = 0;
        // One EVT_VARIANT is room enough, as the properties asked for are plain numbers with no
        // data behind them.
        if (!EvtGetLogInfo(log.get(), property, sizeof value, &value, &used)) return std::unexpected(last_error());
        return value.Type == EvtVarTypeUInt64 ? value.UInt64Val : 0;
    }
};

}  // namespace

std::unique_ptr<EventLogApi> make_event_log() { return std::make_unique<WinEventLog>(); }

}  // namespace kestrune::platform
