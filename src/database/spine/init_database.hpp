// The schema check at start.
#pragma once

#include "core/result.hpp"

namespace kestrune {

// Checks that the engine is SQLCipher 4, then reads the stored schema
// version. When it is DB_SCHEMA_VERSION nothing else happens. When there is
// no version (no table, no row, not text, or it cannot be read at all: the
// version file damaged, the table without its column) every table's file is
// moved aside (see previous_files.hpp) and created anew, empty, with its table
// and indexes, and one line says where the old files went; the version row is
// written last, so a rebuild that stops half-way is done again at the next
// start. Only a version file that does not open for want of the folder or the
// key (or under a key that opens no table file) fails, and nothing is moved.
Status init_database();

}  // namespace kestrune
