// The SQL functions a page's expression may call: the engine's own
// deterministic scalar, aggregate and window functions, which compute from
// their arguments alone. Whatever reads files or the engine's state, loads
// code, writes, or changes the connection is left out, as is any function
// added later: the list names what is allowed.
#pragma once

namespace kestrune {

// Compared as SQLite compares function names: ASCII letters in any case.
bool is_page_query_function(const char* name);

}  // namespace kestrune
