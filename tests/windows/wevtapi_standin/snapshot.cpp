/*
 * Reads channels and events from the snapshot folder on disk. A channel is found by listing the
 * events folder, decoding each subfolder's name and comparing it with the name asked for; its
 * record ids come from the file names, and an id leads back to its file. Nothing is cached, so
 * files added or removed between calls are seen. A missing snapshot simply has no channels.
 */
#include "snapshot.hpp"

#include <windows.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace standin {
namespace {

namespace fs = std::filesystem;

std::optional<std::wstring> environment(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD written = GetEnvironmentVariableW(name, value.data(), size);
    // The second call must return less than size; otherwise the value changed in between and
    // counts as absent.
    if (written == 0 || written >= size) return std::nullopt;
    value.resize(written);
    return value;
}

std::wstring utf8_to_wide(std::string_view text) {
    if (text.empty()) return {};
    // The length is passed explicitly, so the count of units includes no terminating NUL.
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
    return wide;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Folder names encode '/' and other characters as %XX of their UTF-8 bytes.
std::wstring decode_folder_name(const fs::path& name) {
    // Bytes are gathered first and converted together, because one character may span several
    // escapes: %C3%A9 is a single letter.
    const std::u8string encoded = name.u8string();
    std::string bytes;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = static_cast<char>(encoded[i]);
        // Both digits must lie inside the name; a '%' without two hex digits after it is kept as
        // it is. For %2F the digits are 2 and 15, giving 2 * 16 + 15 = 47, the '/'.
        if (c == '%' && i + 2 < encoded.size()) {
            const int high = hex_value(static_cast<char>(encoded[i + 1]));
            const int low = hex_value(static_cast<char>(encoded[i + 2]));
            if (high >= 0 && low >= 0) {
                bytes.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(c);
    }
    return utf8_to_wide(bytes);
}

std::optional<fs::path> events_folder() {
    const auto root = environment(L"KESTRUNE_PLATFORM_FIXTURE");
    if (!root || root->empty()) return std::nullopt;
    fs::path folder = fs::path(*root) / L"events";
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return std::nullopt;
    return folder;
}

std::vector<std::pair<std::wstring, fs::path>> channel_folders() {
    std::vector<std::pair<std::wstring, fs::path>> channels;
    const auto folder = events_folder();
    if (!folder) return channels;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(*folder, ec))
        if (entry.is_directory(ec)) channels.emplace_back(decode_folder_name(entry.path().filename()), entry.path());
    std::sort(channels.begin(), channels.end());
    return channels;
}

}  // namespace

std::vector<std::wstring> channel_names() {
    std::vector<std::wstring> names;
    for (auto& [name, folder] : channel_folders()) names.push_back(std::move(name));
    return names;
}

std::optional<fs::path> channel_folder(std::wstring_view channel) {
    // The match is exact, including case. Should two folders decode to the same name, the one
    // whose path sorts first is used.
    for (auto& [name, folder] : channel_folders())
        if (name == channel) return folder;
    return std::nullopt;
}

std::vector<std::int64_t> record_ids(const fs::path& folder) {
    std::vector<std::int64_t> ids;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec) || entry.path().extension() != L".xml") continue;
        const std::string stem = entry.path().stem().string();
        std::int64_t id = 0;
        const auto [end, parsed] = std::from_chars(stem.data(), stem.data() + stem.size(), id);
        // Accepts only the spelling that read_event will rebuild from the number: "7" passes,
        // while "007" and "7a" are left out.
        if (parsed == std::errc() && end == stem.data() + stem.size() && std::to_string(id) == stem) ids.push_back(id);
    }
    // Directory order is unspecified, and EvtGetLogInfo takes the first and last ids as the
    // smallest and largest.
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::optional<std::wstring> read_event(const fs::path& folder, std::int64_t record_id) {
    // Binary mode keeps the line ends as stored. A missing file gives nothing, which EvtNext
    // skips; an empty file gives an empty text.
    std::ifstream in(folder / (std::to_wstring(record_id) + L".xml"), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return utf8_to_wide(text.str());
}

}  // namespace standin
