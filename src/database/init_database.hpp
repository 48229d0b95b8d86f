// The schema check at start.
#pragma once

#include "core/result.hpp"

namespace kestrune {

// Checks that the engine is SQLCipher 4, then reads the stored schema
// version. When it is DB_SCHEMA_VERSION nothing else happens. When there is
// no version (no table, no row, not text) every table's file is moved into
// the folder "previous" (see previous_files.hpp) and created anew, empty,
// with its table and indexes, and one line says where the old files went; the
// version row is written last, so a rebuild that stops half-way is done again
// at the next start. Any other failure to read the version fails, and
// nothing is moved or deleted.
Status init_database();

}  // namespace kestrune
