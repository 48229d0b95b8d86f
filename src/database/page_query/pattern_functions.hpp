// The engine's like() and glob(), which also carry the LIKE, NOT LIKE and GLOB
// operators, compare the pattern at every place of the text within one step
// of the engine: a pattern of 1 KiB over a text built to 16 MB ran for 20 s,
// and many rows of such texts lie between two reads of the clock. These give
// the engine's own answers and errors (ESCAPE, case folding of ASCII letters
// only, "_" and "?" as one UTF-8 character, GLOB's classes, invalid UTF-8
// read as the engine reads it) and count their work on the page query's
// clock, failing once its deadline has passed.
#pragma once

struct sqlite3;

namespace kestrune {

class PageQueryClock;

// Puts them in place of the engine's on this connection; statements prepared
// afterwards use them. Should that fail, the engine's own stay.
void use_pattern_functions(sqlite3* db, PageQueryClock& clock);

}  // namespace kestrune
