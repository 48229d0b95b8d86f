// Dynamic indexes cost every later write to their table, and each new column
// order the pages group or sort by makes another. A table keeps at most
// kDynamicIndexCap of them: past that, the ones queries asked for least
// recently are dropped. Recency is known for this process's life; indexes
// not asked for since it started rank below the others, oldest first. The
// schema's own indexes never count and are never dropped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "database/spine/connection.hpp"

namespace kestrune {

inline constexpr std::size_t kDynamicIndexCap = 32;

// Whether the cap may drop this index of the table: a name this system makes
// ("idx_{table}_dyn_" and hex digits) that is not one of the schema's. Plans
// that name an index by name must not name such a one.
bool is_droppable_dynamic_index(std::string_view table, std::string_view name);

// Remembers that a query asked for this index just now.
void note_dynamic_index_use(std::string_view table, const std::string& index);

// Drops the table's least recently used dynamic indexes beyond the cap. A
// failure prints "Failed to drop index {name}: {error}" on standard output.
void enforce_dynamic_index_cap(Connection& connection, std::string_view table);

}  // namespace kestrune
