// The beginning of one stored value, read without the rest of it: a value
// too large for a page's length limit still shows what it begins with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

struct sqlite3;

namespace kestrune {

// The first `bytes` bytes (fewer when the value is shorter) of the text or
// blob in `column` of the row `rowid`, read through SQLite's incremental
// blob reading, which never loads the whole value and so is not bound by the
// connection's length limit. `table` and `column` are built-in names.
Result<std::string> read_stored_value_head(sqlite3* db, std::string_view table, std::string_view column,
                                           std::int64_t rowid, std::size_t bytes);

}  // namespace kestrune
