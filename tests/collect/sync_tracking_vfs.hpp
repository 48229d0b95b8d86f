// Test programs only: a file layer over SQLite's own that notes how much of
// one file had reached the disk at its last sync, so that a test can cut the
// file there after killing the process, as a power loss may.
#pragma once

#include <filesystem>
#include <string>

namespace kestrune::testing {

// Becomes the default file layer of the process. After every sync of a file
// whose name ends with `file_suffix`, its size is written (as decimal text)
// to `record`, replacing what was there.
void install_sync_tracking_vfs(std::string file_suffix, std::filesystem::path record);

}  // namespace kestrune::testing
