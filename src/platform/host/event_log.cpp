// The event log of the snapshot folder named by KESTRUNE_PLATFORM_FIXTURE:
// events/<percent-encoded channel>/<record id>.xml, each file one event as
// the system renders it. The folder is read again at every query, so a new
// file is a new event.
#include "platform/event_log.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "core/encoding.hpp"
#include "core/utf16.hpp"
#include "platform/host/event_query.hpp"
#include "platform/host/inventory_snapshot.hpp"

namespace kestrune::platform {
namespace {

namespace fs = std::filesystem;

// Pairs a code with its message in the UTF-16 form that OsError carries; every failure reported by
// the classes below is built here.
OsError os_error(std::uint32_t hresult, std::string_view message) {
    return OsError{hresult, utf8_to_utf16(message)};
}

// The events folder of the snapshot, if there is one.
std::optional<fs::path> events_folder() {
    const auto root = host::snapshot_folder();
    if (!root) return std::nullopt;
    fs::path folder = *root / "events";
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return std::nullopt;
    return folder;
}

// Channel name -> its folder, sorted by name.
std::vector<std::pair<std::u16string, fs::path>> channel_folders() {
    // A missing snapshot or events folder yields an empty list rather than an error, so
    // enumeration ends at once and a lookup by name finds no channel.
    std::vector<std::pair<std::u16string, fs::path>> channels;
    const auto folder = events_folder();
    if (!folder) return channels;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(*folder, ec)) {
        if (!entry.is_directory(ec)) continue;
        // Folder names are percent-encoded because a channel name may hold characters such as a
        // slash: "A%2FB" stands for channel "A/B".
        channels.emplace_back(utf8_to_utf16(percent_decode(entry.path().filename().string())), entry.path());
    }
    // Directory order is unspecified; sorting the pairs gives every enumeration of the same
    // folders the same order.
    std::sort(channels.begin(), channels.end());
    return channels;
}

// The record ids of a channel's folder, ascending: the names "<id>.xml",
// the id in decimal as the system writes it.
std::vector<std::int64_t> record_ids(const fs::path& folder) {
    std::vector<std::int64_t> ids;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec) || entry.path().extension() != ".xml") continue;
        const std::string stem = entry.path().stem().string();
        std::int64_t id = 0;
        const auto [end, parse_ec] = std::from_chars(stem.data(), stem.data() + stem.size(), id);
        // Converting the number back and comparing it with the stem accepts only the canonical
        // spelling. "42" passes, while "042" parses to 42 but is dropped, as are "42a" and numbers
        // too large for 64 bits. HostQuery depends on this, since it rebuilds the file name from
        // the id alone.
        if (parse_ec == std::errc() && end == stem.data() + stem.size() && std::to_string(id) == stem) ids.push_back(id);
    }
    // Sorted by number, not by name, so 9 comes before 10. Queries hand events out in this order,
    // and log_info takes the first and last ids as the range.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Opened in binary mode so the bytes reach the UTF-8 conversion unaltered.
std::u16string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return utf8_to_utf16(text.str());
}

// Takes the channel names once, in the constructor, so folders added or removed later do not
// disturb an enumeration in progress.
class HostChannelEnum final : public ChannelEnumHandle {
public:
    HostChannelEnum() {
        for (auto& [name, path] : channel_folders()) names_.push_back(std::move(name));
    }

    // Hands out one name per successful call. A call with too small a buffer does not advance, so
    // the caller can enlarge the buffer and ask for the same name again.
    OsStatus next_channel_path(std::span<char16_t> buffer, std::uint32_t& used) override {
        if (next_ == names_.size()) return std::unexpected(os_error(kErrorNoMoreItems, "No more data is available."));
        const std::u16string& name = names_[next_];
        // Set before the size check because it serves both outcomes: units written on success,
        // units needed on failure. The name "App" reports 4, three letters and the NUL.
        used = static_cast<std::uint32_t>(name.size() + 1);
        if (buffer.size() < name.size() + 1)
            return std::unexpected(os_error(kErrorInsufficientBuffer,
                                            "The data area passed to a system call is too small."));
        std::copy(name.begin(), name.end(), buffer.begin());
        buffer[name.size()] = u'\0';
        ++next_;
        return {};
    }

private:
    std::vector<std::u16string> names_;
    std::size_t next_ = 0;
};

// Holds the text of one event, already read from its file, so rendering it twice gives the same
// result even if the file has changed since.
class HostEvent final : public EventHandle {
public:
    // The terminating NUL becomes part of the stored text, so the size computed in render and the
    // copy made there both include it.
    explicit HostEvent(std::u16string text) : text_(std::move(text)) { text_.push_back(u'\0'); }

    OsStatus render(std::uint32_t flags, std::uint32_t buffer_bytes, char16_t* buffer,
                    std::uint32_t& used_bytes) override {
        if (flags != kEvtRenderEventXml) return std::unexpected(os_error(0x80070057, "The parameter is incorrect."));
        // Sizes here are in bytes, unlike the units of next_channel_path: a text of 10 units plus
        // the NUL needs 22 bytes.
        const std::size_t needed = text_.size() * sizeof(char16_t);
        used_bytes = static_cast<std::uint32_t>(needed);
        // A null buffer with size 0 is the normal way to ask for the size; the call fails with
        // kErrorInsufficientBuffer, but used_bytes is already filled in.
        if (buffer == nullptr || buffer_bytes < needed)
            return std::unexpected(os_error(kErrorInsufficientBuffer,
                                            "The data area passed to a system call is too small."));
        std::memcpy(buffer, text_.data(), needed);
        return {};
    }

private:
    std::u16string text_;
};

// The folder's records above the query's floor, by id: a path is made only
// when its event is handed out, so that a large channel costs little to hold.
class HostQuery final : public QueryHandle {
public:
    // The ids arrive filtered and in ascending order, and this class keeps that order. They are
    // fixed at query time, while the file contents are read later, in next.
    HostQuery(fs::path folder, std::vector<std::int64_t> ids) : folder_(std::move(folder)), ids_(std::move(ids)) {}

    OsResult<std::vector<std::unique_ptr<EventHandle>>> next(std::uint32_t count, std::uint32_t,
                                                             std::uint32_t) override {
        // The end is reported only by a call that starts with nothing left. With 5 ids and a count
        // of 2, the calls return 2, 2 and 1 events, and the fourth fails with kErrorNoMoreItems.
        if (next_ == ids_.size()) return std::unexpected(os_error(kErrorNoMoreItems, "No more data is available."));
        std::vector<std::unique_ptr<EventHandle>> events;
        // The position advances as each path is built, so an event is handed out once per query.
        // The timeout goes unused, since there is nothing to wait for.
        while (next_ < ids_.size() && events.size() < count)
            events.push_back(std::make_unique<HostEvent>(read_file(folder_ / (std::to_string(ids_[next_++]) + ".xml"))));
        return events;
    }

private:
    fs::path folder_;
    std::vector<std::int64_t> ids_;
    std::size_t next_ = 0;
};

// Keeps no state of its own: each call goes back to the snapshot folder, and the handles it
// returns own copies of what they need.
class HostEventLog final : public EventLogApi {
public:
    OsResult<std::unique_ptr<ChannelEnumHandle>> open_channel_enum() override {
        return std::make_unique<HostChannelEnum>();
    }

    OsResult<std::unique_ptr<QueryHandle>> query(std::u16string_view path, std::u16string_view xpath,
                                                 std::uint32_t) override {
        auto folder = channel_folder(path);
        if (!folder)
            return std::unexpected(os_error(kErrorEvtChannelNotFound, "The specified channel could not be found."));
        // An unknown channel is reported before a malformed query, so a call with both faults
        // fails with kErrorEvtChannelNotFound.
        const auto floor = host::record_floor(xpath);
        if (!floor) return std::unexpected(os_error(kErrorEvtInvalidQuery, "The specified query is invalid."));

        // The floor itself is excluded, matching the ">" in the query: with records 3, 4 and 5 and
        // a floor of 4, only 5 remains. A caller can therefore pass the last id it has seen.
        std::vector<std::int64_t> ids;
        for (std::int64_t id : record_ids(*folder))
            if (id > *floor) ids.push_back(id);
        return std::make_unique<HostQuery>(std::move(*folder), std::move(ids));
    }

    // The folder stands for a log without gaps from its smallest to its
    // largest record id, as the system numbers a log's records.
    OsResult<LogInfo> log_info(std::u16string_view path) override {
        const auto folder = channel_folder(path);
        if (!folder)
            return std::unexpected(os_error(kErrorEvtChannelNotFound, "The specified channel could not be found."));
        const std::vector<std::int64_t> ids = record_ids(*folder);
        // Record numbers start at 1 here; a folder whose smallest id is 0 or negative is reported
        // as an empty log, which also keeps the casts below from wrapping.
        if (ids.empty() || ids.front() < 1) return LogInfo{};
        // The count spans the whole range and not the files present: ids 5, 6 and 9 give an oldest
        // record of 5 and a count of 5.
        return LogInfo{static_cast<std::uint64_t>(ids.front()), static_cast<std::uint64_t>(ids.back() - ids.front() + 1)};
    }

private:
    // The match is exact, including letter case, and is made on the decoded name. The folders are
    // listed anew for every lookup.
    static std::optional<fs::path> channel_folder(std::u16string_view name) {
        for (auto& [channel, path] : channel_folders())
            if (channel == name) return path;
        return std::nullopt;
    }
};

}  // namespace

// The snapshot folder is not looked up here but on each call, so creation succeeds even without
// one.
std::unique_ptr<EventLogApi> make_event_log() { return std::make_unique<HostEventLog>(); }

}  // namespace kestrune::platform
