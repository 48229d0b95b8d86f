// The collection thread over this machine.
#pragma once

#include "collect/collection_thread.hpp"
#include "collect/rows_stored.hpp"

namespace kestrune {

// The real jobs: the channel list of the machine's event log, the event-log
// pass (recording when it begins, for the alert query), the inventory sweep
// and the hourly write-back of the list. The jobs share the list they build;
// a pass or sweep that stored rows tells `rows_stored`.
CollectionJobs machine_collection_jobs(RowsStored rows_stored = {});

// Starts the collection thread and lets it go: it runs for the life of the
// process (or ends at start when the channel list cannot be built). When the
// thread cannot be created, writes "failed to spawn thread: {error}" and ends
// the process with 101.
void start_collection_thread(RowsStored rows_stored = {});

}  // namespace kestrune
