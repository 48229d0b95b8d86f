// Background creation of the index a table query's shape asks for
// (index_request.hpp), so that a view the pages show again runs on an index.
// All of it happens on one worker thread that takes jobs from a queue; the
// query that asked never waits.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "database/indexes/index_request.hpp"
#include "database/spine/connection.hpp"

namespace kestrune {

// Runs one job at a time on its own thread. A job equal to one that is
// queued or running (same table, same request) is dropped.
class IndexCreationQueue {
public:
    using Job = std::function<void(const std::string& table, const IndexRequest& request)>;

    explicit IndexCreationQueue(Job job);
    IndexCreationQueue(const IndexCreationQueue&) = delete;
    IndexCreationQueue& operator=(const IndexCreationQueue&) = delete;
    // Finishes the queued jobs, then ends the thread.
    ~IndexCreationQueue();

    void submit(std::string table, IndexRequest request);
    // Returns once nothing is queued or running.
    void wait_until_idle();

private:
    using Key = std::pair<std::string, IndexRequest>;
    void run();

    Job job_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Key> queued_;
    std::set<Key> pending_;  // queued or running
    bool stopping_ = false;
    std::thread thread_;
};

// Queues the request, unless it is empty, for the process-wide worker;
// returns at once.
void spawn_dynamic_index_creation(std::string_view table, const IndexRequest& request);

// Waits until the process-wide worker has nothing left to do.
void wait_for_dynamic_index_creation();

// The worker's job: one pooled connection of the table, one statement.
// Failures are reported on standard output.
void create_dynamic_index_in_background(const std::string& table, const IndexRequest& request);

// Makes the table's record of repeated events when the request asks for it
// and the file has none (a failure prints "Failed to create the record of
// repeated events of {table}: {error}" and ends the job). Then builds the
// requested index (requested_index_keys) over the requested names
// that name columns of the table (the rowid and unknown names are left out);
// nothing when none is left, or when an index serves the request already
// (that one is noted as used instead). Its name is the key list's
// (dynamic_index_name), or the next one when a different index holds that. A
// failure prints "Failed to create index {name}: {error}". Then notes the
// index as just used and keeps the table within its cap of dynamic indexes
// (dynamic_index_cap).
void create_dynamic_index(Connection& connection, std::string_view table, const IndexRequest& request);

}  // namespace kestrune
