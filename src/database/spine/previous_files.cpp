#include "database/spine/previous_files.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "core/time_text.hpp"
#include "database/spine/db_path.hpp"
#include "database/spine/schema.hpp"

namespace kestrune {

namespace fs = std::filesystem;

namespace {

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
        moved = moved || *suffix == '\0';
    }
    return moved;
}

// A name in `previous` for this rebuild's files that no earlier rebuild
// took: the time in UTC ("2026-05-01T13-45-30Z": Windows allows no colon in a
// name), with "-2", "-3", ... after a rebuild in the same second.
Result<fs::path> unused_folder(const fs::path& previous) {
    std::error_code ec;
    fs::create_directories(previous, ec);
    if (ec) return file_error(ec);
    std::string name = date_time_text(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
    std::replace(name.begin(), name.end(), ':', '-');
    name += 'Z';
    fs::path candidate = previous / name;
    for (int n = 2; fs::exists(candidate, ec) || ec; ++n) {
        if (ec) return file_error(ec);
        candidate = previous / fmt::format("{}-{}", name, n);
    }
    return candidate;
}

// The folder under `previous` that the marker names, when it still is there
// (a marker of an older build is empty).
std::optional<fs::path> folder_named_by_marker(const fs::path& previous) {
    std::ifstream marker(marker_path(), std::ios::binary);
    std::string name;
    if (!std::getline(marker, name) || name.empty() || fs::path(name).has_parent_path()) return std::nullopt;
    std::error_code ec;
    const fs::path kept = previous / name;
    if (!fs::is_directory(kept, ec)) return std::nullopt;
    return kept;
}

}  // namespace

Result<std::optional<fs::path>> move_replaced_files_aside(bool keep_version_file) {
    const fs::path folder = db_folder();
    std::error_code ec;
    if (fs::exists(marker_path(), ec)) return folder_named_by_marker(folder / "previous");

    const fs::path staging = folder / "previous.new";
    fs::create_directories(staging, ec);
    if (ec) return file_error(ec);
    for (const TableDescriptor& table : table_descriptors()) {
        if (table.name == "db_version" && !keep_version_file) continue;
        if (auto moved = move_table_files(table.name, staging); !moved) return std::unexpected(moved.error());
    }

    std::optional<fs::path> kept;
    if (fs::is_empty(staging, ec)) {
        fs::remove(staging, ec);  // nothing to keep
    } else {
        auto unused = unused_folder(folder / "previous");
        if (!unused) return std::unexpected(unused.error());
        fs::rename(staging, *unused, ec);
        if (ec) return file_error(ec);
        kept = std::move(*unused);
    }

    std::ofstream marker(marker_path(), std::ios::binary);
    if (kept) marker << kept->filename().string();
    marker.close();
    if (!marker) return file_error(std::error_code(errno, std::generic_category()));
    return kept;
}

void mark_rebuild_finished() {
    std::error_code ec;
    fs::remove(marker_path(), ec);
}

}  // namespace kestrune
