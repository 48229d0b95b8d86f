// The listing behind StartupSources::list_folder, shared by the Windows calls
// and this machine's stand-in; only the path's UTF-16 form differs.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/startup_sources.hpp"

namespace kestrune::platform {

// An open directory, read one entry at a time: the entry's path, nothing at
// the end, or the error of an entry that could not be read.
class DirectoryReader {
public:
    virtual ~DirectoryReader() = default;
    virtual std::expected<std::optional<std::filesystem::path>, std::error_code> next() = 0;
};

// The system's reader of `folder`, or the error that kept it from opening
// (host/ and win/ each hold one).
std::expected<std::unique_ptr<DirectoryReader>, std::error_code> open_directory(const std::filesystem::path& folder);

// A reader whose reads fail this many times in a row is read no further.
inline constexpr int kFailedReadsBeforeGivingUp = 3;

// Every entry the reader gives, each path as UTF-16 units by `units_of`; an
// entry that cannot be read is skipped and the listing goes on.
std::vector<FolderEntry> read_folder_entries(DirectoryReader& reader,
                                             std::u16string (*units_of)(const std::filesystem::path&));

// The entries of `folder`; nullopt when the folder does not exist or cannot
// be opened.
std::optional<std::vector<FolderEntry>> list_folder_entries(const std::filesystem::path& folder,
                                                            std::u16string (*units_of)(const std::filesystem::path&));

}  // namespace kestrune::platform
