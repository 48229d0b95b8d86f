// A data folder deleted while the program runs goes unnoticed by SQLite: the
// open files stay writable, so passes would go on storing into files that
// are gone. Each collection job looks first.
#pragma once

#include "core/result.hpp"

namespace kestrune {

// Fails with "the data folder {path} is gone" when nothing is at the data
// folder's path any more; a folder that cannot be looked at counts as there.
Status require_data_folder();

}  // namespace kestrune
