// The engine's NOCASE and RTRIM collations walk the whole common prefix of
// two texts at each comparison, and a sort compares its rows' keys many times
// over within one step of the engine: a NOCASE sort of texts behind a built
// prefix of 4 KB ran for 29 s. These compare exactly as the engine's do and
// count their work on the page query's clock; once its deadline has passed,
// they answer "equal" at once, so the step ends and the query stops (its
// rows are then thrown away). Outside a page query they are the engine's.
#pragma once

struct sqlite3;

namespace kestrune {

class PageQueryClock;

// Puts them in place of the engine's on this connection; statements prepared
// afterwards use them. Should that fail, the engine's own stay.
void use_deadline_collations(sqlite3* db, PageQueryClock& clock);

}  // namespace kestrune
