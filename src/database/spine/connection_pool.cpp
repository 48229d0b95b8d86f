/*
 * Keeps a fixed number of database connections open and lends them out by use. A checkout takes
 * one from idle_, tests it outside the lock and wraps it in a PooledConnection, whose destruction
 * puts it back. Whatever breaks, expires or fails to open is added to wanted_, which the worker
 * threads work off. One mutex guards the lists and counters; once build has set wanted_,
 * idle_.size() + in_use_ + opening_ + wanted_ equals max_size whenever that mutex is free.
 * available_ wakes borrowers and index builders, work_ wakes the workers.
 */
#include "database/spine/connection_pool.hpp"

#include <algorithm>

namespace kestrune {

using Clock = std::chrono::steady_clock;

namespace {

// Failed opens are retried with a growing pause, so a store that keeps
// failing does not keep the workers spinning.
constexpr std::chrono::milliseconds kFirstRetryDelay{50};
constexpr std::chrono::milliseconds kLongestRetryDelay{2000};

}  // namespace

PooledConnection::PooledConnection(std::shared_ptr<ConnectionPool> pool, Connection connection,
                                   Clock::time_point created, ConnectionUse use)
    : pool_(std::move(pool)), connection_(std::move(connection)), created_(created), use_(use) {}

PooledConnection& PooledConnection::operator=(PooledConnection&& other) noexcept {
    if (this != &other) {
        // The connection held so far goes back before it is overwritten; other ends with a null
        // pool_, so its destructor returns nothing.
        give_back();
        pool_ = std::move(other.pool_);
        connection_ = std::move(other.connection_);
        created_ = other.created_;
        use_ = other.use_;
    }
    return *this;
}

PooledConnection::~PooledConnection() { give_back(); }

void PooledConnection::give_back() {
    if (pool_ && connection_) pool_->put_back(std::move(*connection_), created_, use_);
    connection_.reset();
    pool_.reset();
}

ConnectionPool::ConnectionPool(PoolConfig config) : config_(std::move(config)) {}

Result<std::shared_ptr<ConnectionPool>> ConnectionPool::build(PoolConfig config) {
    std::shared_ptr<ConnectionPool> pool(new ConnectionPool(std::move(config)));
    auto deadline = Clock::now() + pool->config_.timing.fill_timeout;
    {
        std::lock_guard lock(pool->mutex_);
        pool->wanted_ = pool->config_.max_size;
        pool->next_cleanup_ = Clock::now() + pool->config_.timing.cleanup_interval;
    }
    // The workers get a raw pointer: a shared_ptr would keep the pool alive, and the destructor
    // that stops them would never run.
    for (int i = 0; i < kWorkerThreads; ++i) pool->workers_.emplace_back([raw = pool.get()] { raw->worker_loop(); });

    std::unique_lock lock(pool->mutex_);
    bool full = pool->available_.wait_until(lock, deadline, [&] {
        return pool->idle_.size() + pool->in_use_ == pool->config_.max_size;
    });
    if (!full) {
        std::string text = pool->timeout_text();
        // The pool's destructor locks this same mutex, so it has to be released before the reset.
        lock.unlock();
        pool.reset();  // stops and joins the workers
        return fail(std::move(text));
    }
    return pool;
}

// Runs only once no lent connection or permit is left, as each holds a shared_ptr to the pool. A
// worker inside connect finishes that call before it can be joined.
ConnectionPool::~ConnectionPool() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    work_.notify_all();
    for (auto& worker : workers_) worker.join();
}

Result<PooledConnection> ConnectionPool::get(ConnectionUse use) {
    return get_timeout(config_.timing.connection_timeout, use);
}

Result<PooledConnection> ConnectionPool::get_timeout(std::chrono::milliseconds timeout, ConnectionUse use) {
    auto deadline = Clock::now() + timeout;
    std::unique_lock lock(mutex_);
    // Collection's wait is announced at once, so that an index build stops
    // and gives the file back while collection waits for it.
    const bool collection = use == ConnectionUse::Collection;
    if (collection) ++collection_present_;
    const auto can_take = [&] { return !idle_.empty() && may_take(use) && !(collection && index_building_); };
    for (;;) {
        if (can_take()) {
            Idle item = std::move(idle_.back());
            idle_.pop_back();
            // Counted before the lock is released, so the share limits and the total also hold
            // during the validity query.
            count_use(use, +1);
            lock.unlock();
            if (item.connection.is_valid())
                return PooledConnection(shared_from_this(), std::move(item.connection), item.created, use);
            {
                Connection broken = std::move(item.connection);  // closed before the lock is taken again
            }
            lock.lock();
            count_use(use, -1);
            ++wanted_;
            work_.notify_one();
            available_.notify_all();  // the freed share may let another use in
            continue;
        }
        // A connection may come back just as the time runs out, so can_take is asked once more
        // before giving up.
        if (available_.wait_until(lock, deadline) == std::cv_status::timeout && !can_take()) {
            if (collection) {
                --collection_present_;
                available_.notify_all();  // an index build may wait for it
            }
            return fail(timeout_text());
        }
    }
}

IndexBuildPermit::~IndexBuildPermit() {
    if (pool_) pool_->end_index_build();
}

Result<IndexBuildPermit> ConnectionPool::begin_index_build(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!available_.wait_for(lock, timeout, [&] { return !index_building_ && !collection_waiting(); }))
        return fail("collection is writing");
    index_building_ = true;
    return IndexBuildPermit(shared_from_this());
}

void ConnectionPool::end_index_build() {
    {
        std::lock_guard lock(mutex_);
        index_building_ = false;
    }
    available_.notify_all();
}

// The caller holds mutex_. With max_size 5, commands and page queries together hold at most 4
// connections and page queries alone at most 3; with max_size 1 or 2 both limits are 1.
bool ConnectionPool::may_take(ConnectionUse use) const {
    // Tiny pools (tests) still lend every use one connection.
    const std::uint32_t for_commands = std::max<std::uint32_t>(config_.max_size, 2) - 1;
    const std::uint32_t for_page_queries = std::max<std::uint32_t>(config_.max_size, 3) - 2;
    switch (use) {
        case ConnectionUse::Collection:
            return true;
        case ConnectionUse::Command:
            return in_use_by_command_ + in_use_by_page_query_ < for_commands;
        case ConnectionUse::PageQuery:
            return in_use_by_command_ + in_use_by_page_query_ < for_commands &&
                   in_use_by_page_query_ < for_page_queries;
    }
    return false;
}

void ConnectionPool::count_use(ConnectionUse use, int step) {
    const auto change = [step](std::uint32_t& counter) { counter = static_cast<std::uint32_t>(counter + step); };
    change(in_use_);
    if (use == ConnectionUse::Command) change(in_use_by_command_);
    if (use == ConnectionUse::PageQuery) change(in_use_by_page_query_);
}

// Holding the lock throughout keeps these connections from being lent while their caches are
// freed.
void ConnectionPool::release_idle_memory() {
    std::lock_guard lock(mutex_);
    for (Idle& item : idle_) item.connection.release_memory();
}

std::uint32_t ConnectionPool::connections() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::uint32_t>(idle_.size()) + in_use_;
}

std::uint32_t ConnectionPool::idle_connections() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::uint32_t>(idle_.size());
}

// created travels with the connection, so lending does not extend its max_lifetime, while
// idle_since starts anew.
void ConnectionPool::put_back(Connection connection, Clock::time_point created, ConnectionUse use) {
    std::lock_guard lock(mutex_);
    count_use(use, -1);
    if (use == ConnectionUse::Collection) --collection_present_;
    idle_.push_back(Idle{std::move(connection), created, Clock::now()});
    // Waiters of different uses may take different connections: wake them all.
    available_.notify_all();
}

void ConnectionPool::worker_loop() {
    std::unique_lock lock(mutex_);
    while (!closing_) {
        auto now = Clock::now();
        if (now >= next_cleanup_) {
            // Moved on before the lock is released, so that the other workers do not start the
            // same cleanup.
            next_cleanup_ = now + config_.timing.cleanup_interval;
            std::vector<Idle> expired = take_expired(now);
            if (!expired.empty()) {
                wanted_ += static_cast<std::uint32_t>(expired.size());
                work_.notify_all();
                lock.unlock();
                expired.clear();  // closes them outside the lock
                lock.lock();
            }
            continue;
        }
        if (wanted_ > 0 && now >= next_attempt_) {
            open_one(lock);
            continue;
        }
        auto wake = next_cleanup_;
        // With nothing wanted, next_attempt_ is left out: it may lie in the past and would make
        // the loop spin.
        if (wanted_ > 0) wake = std::min(wake, next_attempt_);
        work_.wait_until(lock, wake);
    }
}

// Entered and left with the lock held. connect runs unlocked, so checkouts go on meanwhile and
// several workers may open at once; config_.connect must therefore bear concurrent calls.
void ConnectionPool::open_one(std::unique_lock<std::mutex>& lock) {
    --wanted_;
    ++opening_;
    lock.unlock();
    auto opened = config_.connect();
    auto created = Clock::now();
    lock.lock();
    --opening_;
    if (opened) {
        last_error_.reset();
        retry_delay_ = std::chrono::milliseconds(0);
        idle_.push_back(Idle{std::move(*opened), created, created});
        available_.notify_all();
        return;
    }
    last_error_ = opened.error().message;
    ++wanted_;
    // Repeated failures give pauses of 50, 100, 200, 400, 800, 1600 and then 2000 ms: the doubled
    // 0 is raised to 50, and 3200 is cut to 2000. next_attempt_ is shared, so one failure holds
    // back every worker.
    retry_delay_ = std::clamp(retry_delay_ * 2, kFirstRetryDelay, kLongestRetryDelay);
    next_attempt_ = created + retry_delay_;
}

// Sees idle connections only; a lent one is judged at a cleanup after its return. The kept ones
// stay in order, so get_timeout still finds the most recently returned at the back.
std::vector<ConnectionPool::Idle> ConnectionPool::take_expired(Clock::time_point now) {
    std::vector<Idle> kept, expired;
    for (auto& item : idle_) {
        bool stale = now - item.idle_since >= config_.timing.idle_timeout ||
                     now - item.created >= config_.timing.max_lifetime;
        (stale ? expired : kept).push_back(std::move(item));
    }
    idle_ = std::move(kept);
    return expired;
}

// Needs mutex_ held. A successful open clears last_error_, so the text names only a failure that
// no success has followed.
std::string ConnectionPool::timeout_text() const {
    std::string text = "timed out waiting for connection";
    if (last_error_) text += ": " + *last_error_;
    return text;
}

}  // namespace kestrune
