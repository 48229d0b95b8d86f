// readdir, which reads on after an entry it could not read.
#include <dirent.h>

#include <cerrno>
#include <string_view>

#include "platform/folder_listing.hpp"

namespace kestrune::platform {
namespace {

namespace fs = std::filesystem;

// Owns the DIR stream from construction to closedir in the destructor. Copying is deleted because
// a second owner would close the same stream again.
class DirentReader final : public DirectoryReader {
public:
    DirentReader(fs::path folder, DIR* dir) : folder_(std::move(folder)), dir_(dir) {}
    DirentReader(const DirentReader&) = delete;
    DirentReader& operator=(const DirentReader&) = delete;
    ~DirentReader() override { closedir(dir_); }

    std::expected<std::optional<fs::path>, std::error_code> next() override {
        for (;;) {
            // readdir returns null both at the end and on an error, and leaves errno untouched at
            // the end. Without this reset, an old errno value would turn the end of the folder
            // into a failure.
            errno = 0;
            const dirent* entry = readdir(dir_);
            if (entry == nullptr) {
                if (errno != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
                return std::nullopt;
            }
            const std::string_view name = entry->d_name;
            // The folder's links to itself and its parent are passed over inside the loop, so
            // callers never see them as entries.
            if (name != "." && name != "..") return folder_ / name;
        }
    }

private:
    fs::path folder_;
    DIR* dir_;
};

}  // namespace

std::expected<std::unique_ptr<DirectoryReader>, std::error_code> open_directory(const fs::path& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return std::unexpected(std::error_code(errno, std::generic_category()));
    return std::make_unique<DirentReader>(folder, dir);
}

}  // namespace kestrune::platform
