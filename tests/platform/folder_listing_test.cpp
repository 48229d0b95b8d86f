/*
 * Checks how a folder listing copes with entries that cannot be read, using a scripted reader for
 * the failures and the system's reader for a real folder. The script hands out paths, errors and
 * the end of the folder in a fixed order. Its paths name entries the fixture really creates, so
 * the listing can tell files from folders.
 */
#include "platform/folder_listing.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <variant>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/utf16.hpp"
#include "fakes/temp_dir.hpp"

namespace kestrune::platform {
namespace {

namespace fs = std::filesystem;

std::u16string units(const fs::path& path) { return utf8_to_utf16(path.string()); }

// Hands out the given reads in turn, then fails every read after them.
class ScriptedReader final : public DirectoryReader {
public:
    using Read = std::variant<fs::path, std::error_code, std::nullopt_t>;
    explicit ScriptedReader(std::vector<Read> reads) : reads_(std::move(reads)) {}

    std::expected<std::optional<fs::path>, std::error_code> next() override {
        // Counted even past the end of the script, so a test can see how many reads were tried
        // before the listing gave up.
        const std::size_t at = calls++;
        if (at >= reads_.size()) return std::unexpected(std::error_code(EIO, std::generic_category()));
        if (auto* path = std::get_if<fs::path>(&reads_[at])) return *path;
        if (auto* error = std::get_if<std::error_code>(&reads_[at])) return std::unexpected(*error);
        // The remaining alternative, nullopt, marks the end of the folder, which is a success and
        // not an error.
        return std::nullopt;
    }

    std::size_t calls = 0;

private:
    std::vector<Read> reads_;
};

class FolderListingTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(dir_.path() / "a.exe") << "";
        std::ofstream(dir_.path() / "b.lnk") << "";
        // A folder with a program's extension, so a listing that judged by name would take it for
        // a file.
        fs::create_directory(dir_.path() / "tools.exe");
    }
    static std::vector<std::string> names(const std::vector<FolderEntry>& entries) {
        std::vector<std::string> out;
        // A trailing slash marks whatever is not a file, which lets one string check both name and
        // kind.
        for (const FolderEntry& entry : entries)
            out.push_back(utf16_to_utf8_lossy(entry.file_name) + (entry.is_file ? "" : "/"));
        return out;
    }

    kestrune::testing::TempDir dir_;
    const std::error_code unreadable{EIO, std::generic_category()};
};

TEST_F(FolderListingTest, AnEntryThatCannotBeReadIsSkippedAndTheRestIsListed) {
    ScriptedReader reader({dir_.path() / "a.exe", unreadable, dir_.path() / "b.lnk", dir_.path() / "tools.exe",
                           std::nullopt});
    const auto entries = read_folder_entries(reader, units);
    ASSERT_THAT(names(entries), ::testing::ElementsAre("a.exe", "b.lnk", "tools.exe/"));
    EXPECT_EQ(utf16_to_utf8_lossy(entries[1].path), (dir_.path() / "b.lnk").string());
}

TEST_F(FolderListingTest, AFolderWhoseReadsKeepFailingEndsItsListing) {
    ScriptedReader reader({dir_.path() / "a.exe", unreadable, unreadable, dir_.path() / "b.lnk"});
    EXPECT_THAT(names(read_folder_entries(reader, units)), ::testing::ElementsAre("a.exe", "b.lnk"));
    // Four scripted reads, then the failures past the script's end. The two early failures do not
    // count towards the limit, because reading b.lnk in between starts the count again; otherwise
    // the total would be two lower.
    EXPECT_EQ(reader.calls, 4u + kFailedReadsBeforeGivingUp);
}

TEST_F(FolderListingTest, TheSystemsReaderListsEveryEntryOfARealFolder) {
    auto entries = list_folder_entries(dir_.path(), units);
    ASSERT_TRUE(entries);
    auto listed = names(*entries);
    // The system returns entries in no fixed order, so they are sorted before comparing.
    std::sort(listed.begin(), listed.end());
    EXPECT_THAT(listed, ::testing::ElementsAre("a.exe", "b.lnk", "tools.exe/"));
    EXPECT_FALSE(list_folder_entries(dir_.path() / "missing", units));
}

}  // namespace
}  // namespace kestrune::platform
