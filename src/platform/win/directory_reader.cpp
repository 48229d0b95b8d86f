// FindFirstFileExW and FindNextFileW; a failed FindNextFileW is one entry that
// could not be read, and the next call reads on.
#include <windows.h>

#include <string_view>

#include "platform/folder_listing.hpp"

namespace kestrune::platform {
namespace {

namespace fs = std::filesystem;

class FindReader final : public DirectoryReader {
public:
    // Takes over the handle, which may be INVALID_HANDLE_VALUE for an empty folder. The entry in
    // first is copied, since it arrived with the handle and FindNextFileW will not report it
    // again.
    FindReader(fs::path folder, HANDLE find, const WIN32_FIND_DATAW& first)
        : folder_(std::move(folder)), find_(find), data_(first) {}
    FindReader(const FindReader&) = delete;
    FindReader& operator=(const FindReader&) = delete;
    ~FindReader() override {
        if (find_ != INVALID_HANDLE_VALUE) FindClose(find_);
    }

    std::expected<std::optional<fs::path>, std::error_code> next() override {
        for (;;) {
            // This check comes before holds_next_, because for an empty folder data_ holds no
            // entry although the flag is set.
            if (find_ == INVALID_HANDLE_VALUE) return std::nullopt;
            if (!holds_next_) {
                if (!FindNextFileW(find_, &data_)) {
                    const DWORD error = GetLastError();
                    if (error == ERROR_NO_MORE_FILES) return std::nullopt;
                    return std::unexpected(std::error_code(static_cast<int>(error), std::system_category()));
                }
            }
            // Cleared before the name is tested, so that a skipped entry makes the loop fetch
            // another. With ".", ".." and "a.txt" in the folder, the first call passes over two
            // entries and returns folder_ / "a.txt".
            holds_next_ = false;
            const std::wstring_view name = data_.cFileName;
            if (name != L"." && name != L"..") return folder_ / std::wstring(name);
        }
    }

private:
    fs::path folder_;
    HANDLE find_;
    WIN32_FIND_DATAW data_;
    bool holds_next_ = true;  // the first entry came with the handle
};

}  // namespace

std::expected<std::unique_ptr<DirectoryReader>, std::error_code> open_directory(const fs::path& folder) {
    WIN32_FIND_DATAW first{};
    // FindExInfoBasic leaves out the short 8.3 names, which the reader does not use.
    const HANDLE find = FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &first, FindExSearchNameMatch,
                                         nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Nothing matched: an empty folder (a drive's root has no "." entry).
        if (error == ERROR_FILE_NOT_FOUND) return std::make_unique<FindReader>(folder, find, first);
        return std::unexpected(std::error_code(static_cast<int>(error), std::system_category()));
    }
    return std::make_unique<FindReader>(folder, find, first);
}

}  // namespace kestrune::platform
