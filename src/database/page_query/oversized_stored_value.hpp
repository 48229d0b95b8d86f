// A page query that meets a value over its length limit fails. Whether that
// value was stored so (by another program, or by a build that kept events
// whole) or built by the query's own expressions, the failure says which,
// and for a stored one its column and row, so that it can be found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/result.hpp"

struct sqlite3;

namespace kestrune {

struct OversizedStoredValue {
    std::string column;
    std::int64_t rowid = 0;
};

// A value over `value_bytes` stored in the table of the connection's file
// (one table per file), newest rows first; nothing when there is none, or
// when the file is none of the schema's tables. The search reads only each
// record's header (octet_length() of a value that spills out of its page),
// a second or two per million events, on the connection as it stands: under
// the failed query's deadline and authorizer. What it found, or that it found
// nothing, is kept for the file's data version, so a page that fails again
// on an unchanged table pays one look-up, not a search. Fails when the
// search was stopped or could not run.
Result<std::optional<OversizedStoredValue>> find_oversized_stored_value(sqlite3* db, std::size_t value_bytes);

// The failure of a page query stopped by the length limit `value_bytes`:
// "the value stored in column {column} of row {rowid} is larger than 1 MiB",
// "the query builds a value larger than 1 MiB" when no stored value is, or
// "the query reads or builds a value larger than 1 MiB" when that could not
// be told in time.
std::string value_too_large_text(sqlite3* db, std::size_t value_bytes);

}  // namespace kestrune
