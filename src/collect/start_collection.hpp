// The collection thread over this machine.
#pragma once

#include "collect/collection_thread.hpp"

namespace kestrune {

// The real jobs: the channel list of the machine's event log, the event-log
// pass (recording when it begins, for the alert query), the inventory sweep
// and the hourly write-back of the list. The jobs share the list they build.
CollectionJobs machine_collection_jobs();

// Starts the collection thread and lets it go: it runs for the life of the
// process (or ends at start when the channel list cannot be built). When the
// thread cannot be created, writes "failed to spawn thread: {error}" and ends
// the process with 101.
void start_collection_thread();

}  // namespace kestrune
