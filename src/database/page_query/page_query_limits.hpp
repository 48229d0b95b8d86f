// What one query from the pages may spend: its time, the size of any value it
// builds, the engine's memory it holds, and the size of its answer. A query that goes over any of them
// stops with a text that names the limit, and its connection goes back to the
// pool ready for the next one.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "core/result.hpp"
#include "database/page_query/page_query_clock.hpp"
#include "database/spine/engine_memory.hpp"
#include "database/spine/sealed_temp_files.hpp"

struct sqlite3;

namespace kestrune {

struct PageQueryLimits {
    std::chrono::milliseconds deadline{std::chrono::seconds(10)};
    // SQLite's length limit: a string, blob or row, stored or built. Each step
    // of the engine may do work in proportion to the values it meets, and a
    // row's expressions run without a read of the clock between them: 120
    // lower() of texts built to 16 MB took 10 s in one row. Stored values
    // stay far below it: the sweeps keep names, paths and commands as the
    // system gives them (a startup command at most 16 KiB), and an event, at
    // most 64 KB in the system's logs, renders as XML of a few hundred KB.
    int value_bytes = 1 << 20;
    // A LIKE or GLOB compares its pattern at every place of the text: a
    // pattern is what a person types.
    int like_pattern_bytes = 1 << 10;
    std::size_t answer_bytes = 64u << 20;    // the rows' texts and names together
    // What the engine holds for the query at once: the values its rows
    // build (each row's stay until the row ends) and its sorts, which go to
    // temporary files past a few megabytes where the connection can seal
    // them (sealed_temp_files.hpp). Unbounded, one row of 30 columns of
    // built texts held 7 GiB.
    std::size_t memory_bytes = 256u << 20;
    // What the query's temporary files (its sorts past memory) hold at once.
    // The pages' reads that answer within the deadline at 3,000,000 events
    // spill nothing; a sort of every row before its index, about 600 MB by
    // the deadline.
    std::size_t temp_file_bytes = 1u << 30;
};

// The limits of queries started from now on. Tests shorten them.
PageQueryLimits page_query_limits();
void set_page_query_limits(const PageQueryLimits& limits);

// Whether the error is a query's that its deadline stopped.
bool stopped_at_deadline(const Error& error);

// Whether the error is a query's whose temporary files went past their bound.
bool stopped_at_temp_file_bound(const Error& error);

// "10 s", "250 ms"; "1 GiB", "64 MiB", "4 KiB", "100 bytes".
std::string duration_text(std::chrono::milliseconds duration);
std::string size_text(std::size_t bytes);

// Holds the deadline (through the progress handler, the connection's page
// query clock inside long steps, and the engine's large allocations on this
// thread), the length limit, the LIKE pattern limit and the bound on the
// engine's memory (on this thread) while the query is prepared and stepped,
// and puts back what was there before; out of memory for the clock itself,
// every statement fails with the engine's "out of memory". The text
// functions that would run long in one step give way to linear ones
// (linear_text_functions.hpp), and the pattern functions and collations to
// ones that see the deadline (pattern_functions.hpp, deadline_collations.hpp).
// The connection must outlive it.
class ScopedPageQueryLimits {
public:
    ScopedPageQueryLimits(sqlite3* db, const PageQueryLimits& limits);
    ScopedPageQueryLimits(const ScopedPageQueryLimits&) = delete;
    ScopedPageQueryLimits& operator=(const ScopedPageQueryLimits&) = delete;
    ~ScopedPageQueryLimits();

    // A failure of the query as the pages should read it: the limit that
    // stopped it, else the database's own error unchanged.
    Error explain(Error database_error) const;

    // Fails when an answer of this size is too large.
    Status check_answer_size(std::size_t answer_bytes) const;

    // Fails, with the deadline's text, when the deadline has passed: once it
    // has, the collations stop comparing, so a statement that still ran to
    // its end may have answered wrongly. Also fails when the query had no
    // clock to keep its deadline.
    Status check_in_time() const;

private:
    static int on_progress(void* self);
    std::string deadline_text() const;

    sqlite3* db_;
    PageQueryLimits limits_;
    PageQueryClock* clock_;  // null: the engine had no memory to keep one
    PageQueryClock::Clock::time_point stop_at_;
    int previous_length_limit_;
    int previous_like_pattern_limit_;
    ScopedEngineMemoryBound memory_;
    ScopedTempFileBound temp_files_;
};

}  // namespace kestrune
