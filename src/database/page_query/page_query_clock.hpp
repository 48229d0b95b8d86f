// The deadline of the page query that runs on a connection, where the work
// inside one step of the engine can see it. The engine reads the clock only
// between its steps (through the progress handler), so a step that compares
// long texts many times over (a LIKE, or a sort of long keys) would run far
// past the deadline; the pattern functions and collations that stand in for
// the engine's on page-query connections count their work here instead and
// stop once the deadline has passed.
#pragma once

#include <chrono>
#include <cstddef>

struct sqlite3;

namespace kestrune {

class PageQueryClock {
public:
    using Clock = std::chrono::steady_clock;

    // A page query begins on the connection, to stop at `stop_at`; and ends.
    void start(Clock::time_point stop_at);
    void finish();

    // Reads the clock: true once the running query's deadline has passed.
    bool passed();

    // Counts `work` (about one byte compared each); reads the clock once per
    // kWorkPerClockRead. True once the deadline has passed; always false
    // while no page query runs.
    bool spend(std::size_t work) {
        if (!running_) return false;
        unread_work_ += work;
        if (unread_work_ < kWorkPerClockRead || stopped_) return stopped_;
        unread_work_ = 0;
        return passed();
    }

    // Whether the running query has met its deadline (as last read).
    bool stopped() const { return running_ && stopped_; }

private:
    // About a millisecond of comparing: a clock read costs nothing beside it.
    static constexpr std::size_t kWorkPerClockRead = std::size_t{1} << 20;

    bool running_ = false;
    bool stopped_ = false;
    std::size_t unread_work_ = 0;
    Clock::time_point stop_at_{};
};

// The connection's clock, made on first use; it lives as long as the
// connection. Null when the engine is out of memory and cannot keep one: a
// clock of the process's own would be shared by queries on other
// connections, so the query must then fail.
PageQueryClock* page_query_clock(sqlite3* db);

}  // namespace kestrune
