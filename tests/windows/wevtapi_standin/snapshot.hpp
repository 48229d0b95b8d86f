// The machine snapshot the stand-in serves, the folder named by
// KESTRUNE_PLATFORM_FIXTURE as the program's own stand-in reads it on other
// systems: events/<percent-encoded channel>/<record id>.xml, one event per
// file as the system renders it, in UTF-8. Read afresh at every call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// The channel names, sorted.
std::vector<std::wstring> channel_names();

// The folder of a channel, if the snapshot has it.
std::optional<std::filesystem::path> channel_folder(std::wstring_view channel);

// The record ids of a channel's folder, ascending.
std::vector<std::int64_t> record_ids(const std::filesystem::path& folder);

// The event's text in UTF-16; nothing when its file has gone.
std::optional<std::wstring> read_event(const std::filesystem::path& folder, std::int64_t record_id);

}  // namespace standin
