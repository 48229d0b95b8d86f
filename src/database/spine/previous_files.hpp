// A rebuild of the schema replaces every table's file. The files it replaces
// are moved, with their -wal and -shm companions, into a folder of their own
// under "previous" beside them, named by the time of the rebuild, where they
// still open with the key. No rebuild touches what an earlier one kept: a
// downgrade followed by an upgrade leaves both sets.
//
// The move happens as a whole before the first new file is made, and a
// marker file stands while the new files are being made. A start that finds
// the marker knows that the files in place are those of an unfinished
// rebuild (nothing the user made: collection waits for the rebuild), so it
// makes them again without keeping them beside the ones it kept; the marker
// names the folder those went to, so that this start can say where. A start
// that finds a half-filled "previous.new" (the move itself was cut short)
// adds the rest to it.
#pragma once

#include <filesystem>
#include <optional>

#include "core/result.hpp"

namespace kestrune {

// Moves the table files aside and sets the marker. `keep_version_file` is
// false when the version file holds no version table (it was just created by
// the version check, or emptied). Returns the folder the files went to, or,
// when the marker already stood, the folder the unfinished rebuild moved them
// to; nothing when there was nothing to keep.
Result<std::optional<std::filesystem::path>> move_replaced_files_aside(bool keep_version_file);

// Removes the marker once the version row is written (also when a start finds
// the version in place, should a stop have come in between).
void mark_rebuild_finished();

}  // namespace kestrune
