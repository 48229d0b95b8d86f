// The engine's instr(), replace() and two-argument trim(), ltrim() and
// rtrim() compare their second argument at every position of the first, so
// one call over two long texts (built in the query, up to the length limit)
// runs for minutes within one step of the engine, where no deadline stops
// it. These give the same answers in time proportional to the texts' length.
#pragma once

struct sqlite3;

namespace kestrune {

// Puts them in place of the engine's on this connection, once; statements
// prepared afterwards use them. Should that fail, the engine's own stay.
void use_linear_text_functions(sqlite3* db);

}  // namespace kestrune
