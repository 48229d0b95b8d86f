// The listing behind StartupSources::list_folder, shared by the Windows calls
// and this machine's stand-in; only the path's UTF-16 form differs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/startup_sources.hpp"

namespace kestrune::platform {

// The entries of `folder`, each path given as UTF-16 units by `units_of`;
// nullopt when the folder does not exist or cannot be opened. A failure
// while iterating ends the list with the entries read so far.
std::optional<std::vector<FolderEntry>> list_folder_entries(const std::filesystem::path& folder,
                                                            std::u16string (*units_of)(const std::filesystem::path&));

}  // namespace kestrune::platform
