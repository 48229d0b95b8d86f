// The eight Event Log API calls the program makes, with their documented
// contract: sizes in the documented units (channel paths in characters,
// rendered events and property values in bytes), ERROR_INSUFFICIENT_BUFFER
// with the size needed, ERROR_NO_MORE_ITEMS at the end, EvtNext's time-out,
// and handles that stay open until EvtClose. Every failure returns FALSE or
// NULL with the reason in the thread's last error.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <memory>
#include <optional>
#include <string_view>

#include "evt_api.hpp"
#include "handle_table.hpp"
#include "snapshot.hpp"

using standin::EvtHandle;
using standin::EvtVariant;

namespace {

BOOL fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

EvtHandle fail_handle(DWORD code) {
    SetLastError(code);
    return nullptr;
}

// Only the one query the program asks: every event, or those above a
// record id ("*[System[EventRecordID > N]]", blanks around '>' optional).
// Nothing when the text is not one of those.
std::optional<std::int64_t> record_floor(const wchar_t* query) {
    if (query == nullptr || std::wcscmp(query, L"*") == 0) return INT64_MIN;
    std::wstring_view text(query);
    constexpr std::wstring_view prefix = L"*[System[EventRecordID";
    constexpr std::wstring_view suffix = L"]]";
    if (!text.starts_with(prefix) || !text.ends_with(suffix)) return std::nullopt;
    text = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    const auto trim = [](std::wstring_view t) {
        while (!t.empty() && t.front() == L' ') t.remove_prefix(1);
        while (!t.empty() && t.back() == L' ') t.remove_suffix(1);
        return t;
    };
    text = trim(text);
    if (!text.starts_with(L'>')) return std::nullopt;
    text = trim(text.substr(1));
    const bool negative = text.starts_with(L'-');
    if (negative) text.remove_prefix(1);
    if (text.empty() || text.size() > 18) return std::nullopt;  // at most 18 digits: no overflow
    std::int64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return std::nullopt;
        value = value * 10 + (c - L'0');
    }
    return negative ? -value : value;
}

}  // namespace

extern "C" {

__declspec(dllexport) EvtHandle WINAPI EvtOpenChannelEnum(EvtHandle session, DWORD flags) {
    if (session != nullptr) return fail_handle(standin::kErrorInvalidHandle);
    if (flags != 0) return fail_handle(standin::kErrorInvalidParameter);
    auto channels = std::make_unique<standin::ChannelEnum>();
    channels->names = standin::channel_names();
    return standin::open_handle(std::move(channels));
}

__declspec(dllexport) BOOL WINAPI EvtNextChannelPath(EvtHandle channel_enum, DWORD buffer_size, wchar_t* buffer,
                                                     DWORD* buffer_used) {
    auto* channels = standin::find_handle<standin::ChannelEnum>(channel_enum);
    if (channels == nullptr) return fail(standin::kErrorInvalidHandle);
    if (buffer_used == nullptr || (buffer == nullptr && buffer_size != 0))
        return fail(standin::kErrorInvalidParameter);
    if (channels->next == channels->names.size()) return fail(standin::kErrorNoMoreItems);
    const std::wstring& name = channels->names[channels->next];
    *buffer_used = static_cast<DWORD>(name.size() + 1);
    if (buffer_size < name.size() + 1) return fail(standin::kErrorInsufficientBuffer);
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = L'\0';
    ++channels->next;
    return TRUE;
}

__declspec(dllexport) EvtHandle WINAPI EvtQuery(EvtHandle session, const wchar_t* path, const wchar_t* query,
                                                DWORD flags) {
    using namespace standin;
    if (session != nullptr) return fail_handle(kErrorInvalidHandle);
    const DWORD direction = flags & (kEvtQueryForwardDirection | kEvtQueryReverseDirection);
    const DWORD known = kEvtQueryChannelPath | kEvtQueryFilePath | kEvtQueryForwardDirection |
                        kEvtQueryReverseDirection | kEvtQueryTolerateQueryErrors;
    if (path == nullptr || (flags & ~known) != 0 || direction == (kEvtQueryForwardDirection | kEvtQueryReverseDirection))
        return fail_handle(kErrorInvalidParameter);
    if ((flags & kEvtQueryFilePath) != 0) return fail_handle(kErrorNotSupported);  // only channels are served
    const auto floor = record_floor(query);
    if (!floor) return fail_handle(kErrorEvtInvalidQuery);
    auto folder = channel_folder(path);
    if (!folder) return fail_handle(kErrorEvtChannelNotFound);

    auto result = std::make_unique<Query>();
    result->channel = path;
    result->faults = faults_for(path);
    if (!result->faults.cleared)
        for (std::int64_t id : record_ids(*folder))
            if (id > *floor) result->ids.push_back(id);
    if (direction == kEvtQueryReverseDirection) std::reverse(result->ids.begin(), result->ids.end());
    result->folder = std::move(*folder);
    return open_handle(std::move(result));
}

__declspec(dllexport) BOOL WINAPI EvtNext(EvtHandle result_set, DWORD events_size, EvtHandle* events, DWORD timeout,
                                          DWORD flags, DWORD* returned) {
    using namespace standin;
    auto* query = find_handle<Query>(result_set);
    if (query == nullptr) return fail(kErrorInvalidHandle);
    if (events_size == 0 || events == nullptr || returned == nullptr || flags != 0)
        return fail(kErrorInvalidParameter);
    *returned = 0;
    const std::uint32_t batch = ++query->batches;
    for (const BatchFault& fault : query->faults.batches) {
        if (fault.batch != batch) continue;
        if (fault.kind == BatchFault::Kind::Error) return fail(kRpcCallFailed);
        if (timeout != kInfinite && fault.delay_ms > timeout) {
            Sleep(timeout);
            return fail(kErrorTimeout);
        }
        Sleep(fault.delay_ms);
    }
    DWORD count = 0;
    while (count < events_size && query->next < query->ids.size()) {
        // A file removed since the query began is an event no longer there.
        auto xml = read_event(query->folder, query->ids[query->next++]);
        if (!xml) continue;
        auto event = std::make_unique<Event>();
        event->xml = std::move(*xml);
        event->xml.push_back(L'\0');
        events[count++] = open_handle(std::move(event));
    }
    if (count == 0) return fail(kErrorNoMoreItems);
    *returned = count;
    return TRUE;
}

__declspec(dllexport) BOOL WINAPI EvtRender(EvtHandle context, EvtHandle fragment, DWORD flags, DWORD buffer_size,
                                            void* buffer, DWORD* buffer_used, DWORD* property_count) {
    using namespace standin;
    auto* event = find_handle<Event>(fragment);
    if (event == nullptr) return fail(kErrorInvalidHandle);
    // Values need a render context, which the stand-in does not serve.
    if (flags != kEvtRenderEventXml || context != nullptr || buffer_used == nullptr ||
        (buffer == nullptr && buffer_size != 0))
        return fail(kErrorInvalidParameter);
    const std::size_t needed = event->xml.size() * sizeof(wchar_t);
    *buffer_used = static_cast<DWORD>(needed);
    if (property_count != nullptr) *property_count = 0;
    if (buffer == nullptr || buffer_size < needed) return fail(kErrorInsufficientBuffer);
    std::memcpy(buffer, event->xml.data(), needed);
    return TRUE;
}

__declspec(dllexport) EvtHandle WINAPI EvtOpenLog(EvtHandle session, const wchar_t* path, DWORD flags) {
    using namespace standin;
    if (session != nullptr) return fail_handle(kErrorInvalidHandle);
    if (path == nullptr) return fail_handle(kErrorInvalidParameter);
    if (flags != kEvtOpenChannelPath) return fail_handle(kErrorNotSupported);  // only channels are served
    auto folder = channel_folder(path);
    if (!folder) return fail_handle(kErrorEvtChannelNotFound);
    auto log = std::make_unique<Log>();
    if (!faults_for(path).cleared) log->ids = record_ids(*folder);
    return open_handle(std::move(log));
}

// The folder stands for a log numbered without gaps from its smallest to its
// largest record id. An empty log's oldest record number is a null value.
__declspec(dllexport) BOOL WINAPI EvtGetLogInfo(EvtHandle log_handle, DWORD property_id, DWORD buffer_size,
                                                EvtVariant* buffer, DWORD* buffer_used) {
    using namespace standin;
    auto* log = find_handle<Log>(log_handle);
    if (log == nullptr) return fail(kErrorInvalidHandle);
    if (buffer_used == nullptr || (buffer == nullptr && buffer_size != 0)) return fail(kErrorInvalidParameter);
    if (property_id != kEvtLogNumberOfLogRecords && property_id != kEvtLogOldestRecordNumber &&
        property_id != kEvtLogFull)
        return fail(kErrorNotSupported);
    *buffer_used = sizeof(EvtVariant);
    if (buffer == nullptr || buffer_size < sizeof(EvtVariant)) return fail(kErrorInsufficientBuffer);
    EvtVariant value{};
    const bool empty = log->ids.empty() || log->ids.front() < 1;
    if (property_id == kEvtLogFull) {
        value.type = kEvtVarTypeBoolean;
        value.boolean_value = FALSE;
    } else if (property_id == kEvtLogNumberOfLogRecords) {
        value.type = kEvtVarTypeUInt64;
        value.uint64_value = empty ? 0 : static_cast<std::uint64_t>(log->ids.back() - log->ids.front() + 1);
    } else if (!empty) {
        value.type = kEvtVarTypeUInt64;
        value.uint64_value = static_cast<std::uint64_t>(log->ids.front());
    } else {
        value.type = kEvtVarTypeNull;
    }
    *buffer = value;
    return TRUE;
}

__declspec(dllexport) BOOL WINAPI EvtClose(EvtHandle object) {
    if (!standin::close_handle(object)) return fail(standin::kErrorInvalidHandle);
    return TRUE;
}

// Not part of the system's API: how many handles are open, for the tests
// that check every handle is closed.
__declspec(dllexport) DWORD WINAPI StandinOpenHandleCount() {
    return static_cast<DWORD>(standin::open_handle_count());
}

}  // extern "C"
