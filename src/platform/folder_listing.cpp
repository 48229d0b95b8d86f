#include "platform/folder_listing.hpp"

#include <system_error>

namespace kestrune::platform {

std::optional<std::vector<FolderEntry>> list_folder_entries(const std::filesystem::path& folder,
                                                            std::u16string (*units_of)(const std::filesystem::path&)) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::exists(folder, error)) return std::nullopt;
    fs::directory_iterator it(folder, error);
    if (error) return std::nullopt;
    std::vector<FolderEntry> entries;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        std::error_code status_error;
        const fs::file_status status = fs::status(it->path(), status_error);
        entries.push_back({units_of(it->path()), units_of(it->path().filename()),
                           !status_error && fs::exists(status) && !fs::is_directory(status)});
    }
    return entries;
}

}  // namespace kestrune::platform
