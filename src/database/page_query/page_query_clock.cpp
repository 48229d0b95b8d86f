/*
 * Holds a connection's page query deadline and remembers once it has been met. The clock is kept
 * as the connection's client data, so later queries on it find the same object and start() resets
 * it.
 */
#include "database/page_query/page_query_clock.hpp"

#include "database/spine/sqlcipher.hpp"

namespace kestrune {

void PageQueryClock::start(Clock::time_point stop_at) {
    running_ = true;
    stopped_ = false;
    unread_work_ = 0;
    stop_at_ = stop_at;
}

void PageQueryClock::finish() { running_ = false; }

// Latches: after the first late reading the answer stays true, without further clock reads, until
// finish() or the next start().
bool PageQueryClock::passed() {
    if (running_ && !stopped_ && Clock::now() >= stop_at_) stopped_ = true;
    return stopped();
}

namespace {

constexpr char kClockName[] = "kestrune page query clock";

}  // namespace

PageQueryClock* page_query_clock(sqlite3* db) {
    if (auto* clock = static_cast<PageQueryClock*>(sqlite3_get_clientdata(db, kClockName))) return clock;
    auto* clock = new PageQueryClock;
    // Out of memory the engine frees it at once.
    if (sqlite3_set_clientdata(db, kClockName, clock, [](void* made) { delete static_cast<PageQueryClock*>(made); }) !=
        SQLITE_OK)
        return nullptr;
    return clock;
}

}  // namespace kestrune
