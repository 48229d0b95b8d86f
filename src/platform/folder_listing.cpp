/*
 * Opens a folder through the platform's DirectoryReader and gathers its entries; a folder that is
 * missing or will not open gives nullopt, so an empty vector means it opened but yielded nothing.
 */
#include "platform/folder_listing.hpp"

namespace kestrune::platform {

namespace fs = std::filesystem;

std::vector<FolderEntry> read_folder_entries(DirectoryReader& reader,
                                             std::u16string (*units_of)(const fs::path&)) {
    std::vector<FolderEntry> entries;
    // Only failures in a row count, since a good read sets the counter back to 0. After failure,
    // entry, failure, failure the loop still reads on; one more failure ends it, and the entries
    // gathered so far are returned.
    for (int failed_in_a_row = 0; failed_in_a_row < kFailedReadsBeforeGivingUp;) {
        auto path = reader.next();
        if (!path) {
            ++failed_in_a_row;
            continue;
        }
        if (!*path) break;
        failed_in_a_row = 0;
        std::error_code status_error;
        const fs::file_status status = fs::status(**path, status_error);
        // True only for something that exists and is not a directory. fs::status follows symbolic
        // links, so a link to a file counts and a dangling link does not.
        entries.push_back({units_of(**path), units_of((*path)->filename()),
                           !status_error && fs::exists(status) && !fs::is_directory(status)});
    }
    return entries;
}

std::optional<std::vector<FolderEntry>> list_folder_entries(const fs::path& folder,
                                                            std::u16string (*units_of)(const fs::path&)) {
    std::error_code error;
    if (!fs::exists(folder, error)) return std::nullopt;
    auto reader = open_directory(folder);
    if (!reader) return std::nullopt;
    return read_folder_entries(**reader, units_of);
}

}  // namespace kestrune::platform
