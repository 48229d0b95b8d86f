/*
 * Sets the tables' files aside in the folder "previous" before a rebuild, and leaves a marker file
 * until mark_rebuild_finished removes it. The files are gathered in "previous.new" first, so an
 * earlier "previous" is deleted only after every move has worked. While the marker stands, a
 * further call moves nothing, so files of an unfinished rebuild do not displace the ones kept.
 */
#include "database/previous_files.hpp"

#include <cerrno>
#include <fstream>
#include <string>

#include "database/db_path.hpp"
#include "database/schema.hpp"

namespace kestrune {

namespace fs = std::filesystem;

namespace {

// The empty suffix is the table's file itself. SQLite's write-ahead log may hold committed changes
// that the main file lacks, so they must move together.
constexpr const char* kCompanionSuffixes[] = {"", "-wal", "-shm"};

fs::path marker_path() { return db_folder() / "rebuild-unfinished"; }

std::unexpected<Error> file_error(const std::error_code& error) { return fail(file_system_error_text(error)); }

// Moves the table's file and its companions into `staging`; true when the
// table's file itself was there.
Result<bool> move_table_files(std::string_view table, const fs::path& staging) {
    const fs::path file = db_path(table);
    bool moved = false;
    for (const char* suffix : kCompanionSuffixes) {
        fs::path from = file;
        from += suffix;
        std::error_code ec;
        if (!fs::is_regular_file(from, ec)) continue;
        fs::rename(from, staging / from.filename(), ec);
        if (ec) return file_error(ec);
        // Only the empty suffix begins with the terminating zero, so companions alone do not count
        // as a moved table.
        moved = moved || *suffix == '\0';
    }
    return moved;
}

}  // namespace

Result<std::optional<fs::path>> move_replaced_files_aside(bool keep_version_file) {
    const fs::path folder = db_folder();
    std::error_code ec;
    if (fs::exists(marker_path(), ec)) return std::optional<fs::path>();

    const fs::path staging = folder / "previous.new";
    // A staging folder left by an interrupted call is no error; what it holds is kept along with
    // the files moved now.
    fs::create_directories(staging, ec);
    if (ec) return file_error(ec);
    for (const TableDescriptor& table : table_descriptors()) {
        if (table.name == "db_version" && !keep_version_file) continue;
        if (auto moved = move_table_files(table.name, staging); !moved) return std::unexpected(moved.error());
    }

    std::optional<fs::path> kept;
    if (fs::is_empty(staging, ec)) {
        fs::remove(staging, ec);  // nothing to keep: an earlier "previous" stays
    } else {
        const fs::path previous = folder / "previous";
        // The old folder must go first, since a directory cannot be renamed onto one that has
        // files in it.
        fs::remove_all(previous, ec);
        if (ec) return file_error(ec);
        fs::rename(staging, previous, ec);
        if (ec) return file_error(ec);
        kept = previous;
    }

    // Made last, so a call that failed above leaves no marker and can be repeated. The file stays
    // empty; that it exists is the whole message.
    std::ofstream marker(marker_path(), std::ios::binary);
    if (!marker) return file_error(std::error_code(errno, std::generic_category()));
    return kept;
}

void mark_rebuild_finished() {
    std::error_code ec;
    // A marker that is not there is no error.
    fs::remove(marker_path(), ec);
}

}  // namespace kestrune
