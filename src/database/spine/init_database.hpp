// The schema check at start.
#pragma once

#include "core/result.hpp"

namespace kestrune {

// Checks that the engine is SQLCipher 4, then reads the stored schema
// version. When it is DB_SCHEMA_VERSION nothing else happens. When the version
// file holds no version (no table, no row, not text, no version column, or a
// file SQLite finds damaged) every table's file is moved aside (see
// previous_files.hpp) and created anew, empty, with its table and indexes, and
// one line says where the old files went; the version row is written last, so
// a rebuild that stops half-way is done again at the next start. Every other
// failure to open the version file or read it (the folder, the key, a lock, a
// read that failed, memory, a full disk) fails with its error and moves
// nothing; so does a key that opens no table file.
Status init_database();

}  // namespace kestrune
