// Whether the statements of a query read the current time. SQLite asks its
// file layer for the time only when a statement needs it (the date and time
// functions given 'now' or no argument, CURRENT_TIMESTAMP and the like), so a
// layer that notes the ask knows it exactly, however the statement spelt it,
// and a date function given a stored value reads no clock.
#pragma once

namespace kestrune {

// The name of the file layer that notes every read of the clock: the layer
// that seals temporary files (sealed_temp_files.hpp), or SQLite's default
// layer where it could not be registered, with only the clock wrapped. Registered on
// first use; connections opened with it note the reads of their statements.
const char* clock_noting_vfs();

// Notes whether the statements that this thread steps on such connections
// read the clock between its making and `happened` (one at a time per thread).
class ClockReads {
public:
    ClockReads();
    ClockReads(const ClockReads&) = delete;
    ClockReads& operator=(const ClockReads&) = delete;

    // True also when no read could be noted (the layer could not be
    // registered): the caller must then take every answer as of its moment.
    bool happened() const;
};

}  // namespace kestrune
