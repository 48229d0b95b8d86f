// The engine's temporary files read back as written and hold nothing of it
// in the clear; other files pass through as they are.
#include "database/spine/sealed_temp_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "database/spine/sqlcipher.hpp"
#include "fakes/temp_dir.hpp"

namespace kestrune {
namespace {

// A file opened through a layer; closed with it.
class LayerFile {
public:
    // A layer's file object may be larger than sqlite3_file, so szOsFile decides how much is
    // allocated. make_unique zeroes the array, which leaves pMethods null unless xOpen sets it.
    LayerFile(sqlite3_vfs* vfs, const std::string& name, int flags)
        : name_(name), storage_(std::make_unique<char[]>(static_cast<std::size_t>(vfs->szOsFile))) {
        opened_ = vfs->xOpen(vfs, name_.c_str(), file(), flags | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    // Not copyable, as two owners would close the same file twice.
    LayerFile(const LayerFile&) = delete;
    LayerFile& operator=(const LayerFile&) = delete;
    ~LayerFile() {
        // pMethods, not the result of xOpen, tells whether there is something to close; SQLite
        // applies the same rule.
        if (file()->pMethods) file()->pMethods->xClose(file());
    }

    int opened() const { return opened_; }
    sqlite3_file* file() { return reinterpret_cast<sqlite3_file*>(storage_.get()); }
    int write(const std::string& bytes, sqlite3_int64 at) {
        return file()->pMethods->xWrite(file(), bytes.data(), static_cast<int>(bytes.size()), at);
    }
    // The size of the string on entry is the number of bytes asked for, so callers have to size it
    // first.
    int read(std::string& bytes, sqlite3_int64 at) {
        return file()->pMethods->xRead(file(), bytes.data(), static_cast<int>(bytes.size()), at);
    }
    sqlite3_int64 size() {
        // Starts at -1 so that a call that sets nothing is not taken for an empty file.
        sqlite3_int64 size = -1;
        EXPECT_EQ(file()->pMethods->xFileSize(file(), &size), SQLITE_OK);
        return size;
    }

private:
    std::string name_;  // the layer keeps the pointer while the file is open
    std::unique_ptr<char[]> storage_;
    int opened_ = SQLITE_ERROR;
};

// Reads the file from disk without going through the layer, and so shows what is really stored
// there.
std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Repeats a recognizable phrase, which the test later searches for in the stored bytes, and marks
// it with a letter to tell one write from another.
std::string rows_of(char mark, std::size_t size) {
    std::string rows;
    while (rows.size() < size) rows += std::string("row ") + mark + " of the sort; ";
    rows.resize(size);
    return rows;
}

TEST(SealedTempFilesTest, ATemporaryFileReadsBackAsWrittenAndHoldsNothingInTheClear) {
    ASSERT_NE(sealed_temp_vfs(), nullptr);
    sqlite3_vfs* vfs = sqlite3_vfs_find(sealed_temp_vfs());
    testing::TempDir dir;
    const std::filesystem::path path = dir.path() / "sort";
    std::string model;  // what the file should read as
    {
        LayerFile file(vfs, path.string(), SQLITE_OPEN_TEMP_JOURNAL);
        ASSERT_EQ(file.opened(), SQLITE_OK);
        struct Write {
            const char* what;
            sqlite3_int64 at;
            std::size_t size;
        };
        // Order matters, as each write builds on the file left by those before. The second covers
        // 3000 to 12000 and leaves zeros from 100 on; the fourth starts at 20000 and opens a gap
        // from 12000; the fifth covers 16384 to 20480, overwriting the fourth and extending the
        // file.
        const Write writes[] = {
            {"within the first unit", 0, 100},
            {"across units, not aligned", 3000, 9000},
            {"overwriting the middle of a unit", 4100, 50},
            {"past the end, leaving a gap", 20000, 10},
            {"into the gap", 16384, 4096},
            {"a whole unit, aligned", 8192, 4096},
        };
        char mark = 'a';
        for (const Write& w : writes) {
            const std::string bytes = rows_of(mark++, w.size);
            ASSERT_EQ(file.write(bytes, w.at), SQLITE_OK) << w.what;
            // Grown with zeros, because a gap that was never written has to read as zeros.
            if (model.size() < w.at + w.size) model.resize(static_cast<std::size_t>(w.at) + w.size, '\0');
            model.replace(static_cast<std::size_t>(w.at), w.size, bytes);
            // The size reported is that of the content, not of the larger file on disk.
            ASSERT_EQ(file.size(), static_cast<sqlite3_int64>(model.size())) << w.what;
            // Filled with question marks so that bytes the read leaves untouched stand out.
            std::string whole(model.size(), '?');
            ASSERT_EQ(file.read(whole, 0), SQLITE_OK) << w.what;
            EXPECT_EQ(whole, model) << w.what;
        }
        // A read past the end is short, the rest zeros, as the engine expects.
        std::string past(100, '?');
        // Only 10 of the 100 bytes asked for lie before the end.
        EXPECT_EQ(file.read(past, static_cast<sqlite3_int64>(model.size()) - 10), SQLITE_IOERR_SHORT_READ);
        EXPECT_EQ(past, model.substr(model.size() - 10) + std::string(90, '\0'));
        // Cut within a unit, then grown again: what was cut reads as zeros.
        ASSERT_EQ(file.file()->pMethods->xTruncate(file.file(), 5000), SQLITE_OK);
        model.resize(5000);
        // 5000 and 6000 both lie in the unit from 4096 to 8192, so the old bytes after the cut
        // must not reappear when that unit is written again.
        ASSERT_EQ(file.write("end", 6000), SQLITE_OK);
        model.resize(6000, '\0');
        model += "end";
        std::string whole(model.size(), '?');
        ASSERT_EQ(file.read(whole, 0), SQLITE_OK);
        EXPECT_EQ(whole, model);

        const std::string stored = file_bytes(path);
        // Sealing takes room of its own, so the stored file is larger than the 6003 bytes it reads
        // as.
        EXPECT_GT(stored.size(), model.size());
        EXPECT_EQ(stored.find("of the sort"), std::string::npos);
    }
    // A database file passes through as written (SQLCipher encrypts its
    // pages, and those of its journals, itself).
    LayerFile database(vfs, (dir.path() / "table.db").string(), SQLITE_OPEN_MAIN_DB);
    ASSERT_EQ(database.opened(), SQLITE_OK);
    ASSERT_EQ(database.write("as written", 0), SQLITE_OK);
    EXPECT_EQ(file_bytes(dir.path() / "table.db"), "as written");
}

TEST(SealedTempFilesTest, TemporaryFilesGrowNoLargerThanTheirBound) {
    sqlite3_vfs* vfs = sqlite3_vfs_find(sealed_temp_vfs());
    testing::TempDir dir;
    LayerFile file(vfs, (dir.path() / "sort").string(), SQLITE_OPEN_TEMP_JOURNAL);
    ASSERT_EQ(file.opened(), SQLITE_OK);
    // Two bytes starting one before the bound would end one past it. The write is refused as a
    // full disk would be, and the size below shows that not even the first byte was taken.
    EXPECT_EQ(file.write("xy", kMostSealedTempBytes - 1), SQLITE_FULL);
    EXPECT_EQ(file.size(), 0);
}

}  // namespace
}  // namespace kestrune
