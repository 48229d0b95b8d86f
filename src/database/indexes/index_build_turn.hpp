// An index build takes the table's write lock for as long as it reads and
// sorts the whole table, on a large table longer than a writer's busy
// time-out. It therefore runs only in collection's pauses: it starts when
// collection neither holds nor waits for a connection of the table's pool,
// stops the moment collection asks for one, and starts again after.
#pragma once

#include <functional>

#include "database/spine/connection.hpp"
#include "database/spine/connection_pool.hpp"

namespace kestrune {

// Runs `build` (statements on `connection`, a connection of `pool`) in one of
// collection's pauses; a build that collection interrupted is run again in a
// later pause, up to three times. When collection keeps the file for longer
// than the pool's checkout time-out, the build is left for a later query to
// ask again.
void build_between_collection_writes(ConnectionPool& pool, Connection& connection,
                                     const std::function<void()>& build);

// True while `connection` runs a build that collection interrupted: its
// failure is a pause, not a fault worth a line.
bool interrupted_for_collection(Connection& connection);

}  // namespace kestrune
