// Emptying a file's write-ahead log after a large write.
#pragma once

#include <chrono>

#include "core/result.hpp"
#include "database/spine/connection.hpp"

namespace kestrune {

// Copies the whole log into the file and truncates it to nothing, so that
// the next start does not read it all back before its first query (an index
// built over a million rows leaves some 200 MB there). Waits at most `wait`
// for other connections' writes and reads, which a pending checkpoint holds
// up; past that it copies what it can and leaves the rest to the automatic
// checkpoints, which is no failure. Fails only on the database's own error.
Status truncate_write_ahead_log(Connection& connection, std::chrono::milliseconds wait);

}  // namespace kestrune
