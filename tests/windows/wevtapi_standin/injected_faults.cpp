/*
 * Turns the fault variable's text into the faults that concern one channel. The text is cut into
 * entries at ';', each entry into kind and value at its first '=', and batch values are parsed
 * further. Entries that are malformed or name another channel are skipped without an error.
 */
#include "injected_faults.hpp"

#include <cwchar>
#include <optional>
#include <string>

namespace standin {
namespace {

std::wstring fault_text() {
    // With no buffer the call returns the size including the terminating NUL, or 0 when the
    // variable is not set.
    const DWORD size = GetEnvironmentVariableW(L"KESTRUNE_WEVTAPI_FAULTS", nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    const DWORD written = GetEnvironmentVariableW(L"KESTRUNE_WEVTAPI_FAULTS", value.data(), size);
    // On success the count leaves out the NUL and is below size; a larger result means the value
    // grew between the calls, and the text becomes empty.
    value.resize(written < size ? written : 0);
    return value;
}

std::optional<std::uint32_t> number(std::wstring_view text) {
    // Nine digits reach at most 999999999, which fits in 32 bits.
    if (text.empty() || text.size() > 9) return std::nullopt;
    std::uint32_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - L'0');
    }
    return value;
}

// "<channel>@<n>" or "<channel>@<n>:<ms>" for this channel; the batch and delay.
std::optional<BatchFault> batch_entry(std::wstring_view value, std::wstring_view channel, bool with_delay) {
    // Searching from the right lets a channel name contain '@' itself. "System@2:500" gives
    // channel System, batch 2 and a delay of 500 ms.
    const std::size_t at = value.rfind(L'@');
    if (at == std::wstring_view::npos || value.substr(0, at) != channel) return std::nullopt;
    std::wstring_view rest = value.substr(at + 1);
    BatchFault fault;
    if (with_delay) {
        const std::size_t colon = rest.find(L':');
        if (colon == std::wstring_view::npos) return std::nullopt;
        const auto delay = number(rest.substr(colon + 1));
        if (!delay) return std::nullopt;
        fault.kind = BatchFault::Kind::Slow;
        fault.delay_ms = *delay;
        rest = rest.substr(0, colon);
    }
    const auto batch = number(rest);
    if (!batch) return std::nullopt;
    fault.batch = *batch;
    return fault;
}

}  // namespace

ChannelFaults faults_for(std::wstring_view channel) {
    ChannelFaults faults;
    const std::wstring text = fault_text();
    std::wstring_view rest(text);
    while (!rest.empty()) {
        const std::size_t end = rest.find(L';');
        const std::wstring_view entry = rest.substr(0, end);
        rest = end == std::wstring_view::npos ? std::wstring_view() : rest.substr(end + 1);
        const std::size_t equals = entry.find(L'=');
        if (equals == std::wstring_view::npos) continue;
        const std::wstring_view kind = entry.substr(0, equals);
        const std::wstring_view value = entry.substr(equals + 1);
        if (kind == L"cleared" && value == channel) faults.cleared = true;
        if (kind == L"batch_error" || kind == L"slow_batch")
            if (auto fault = batch_entry(value, channel, kind == L"slow_batch")) faults.batches.push_back(*fault);
    }
    return faults;
}

}  // namespace standin
