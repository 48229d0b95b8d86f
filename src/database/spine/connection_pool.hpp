// A fixed-size pool of connections to one database file. Three worker
// threads of the pool's own open connections (running the set-up hook on
// each) and reap those idle or old too long; the pool always works its way
// back to its full size.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/result.hpp"
#include "database/spine/connection.hpp"

namespace kestrune {

struct PoolTiming {
    // Longest wait for a connection at checkout, and for the initial fill.
    std::chrono::milliseconds connection_timeout{std::chrono::seconds(30)};
    std::chrono::milliseconds fill_timeout{std::chrono::seconds(30)};
    std::chrono::milliseconds max_lifetime{std::chrono::seconds(1800)};
    std::chrono::milliseconds idle_timeout{std::chrono::seconds(600)};
    std::chrono::milliseconds cleanup_interval{std::chrono::seconds(30)};
    // How long a statement that meets another connection's lock retries.
    std::chrono::milliseconds busy_timeout{std::chrono::seconds(5)};
};

// Who takes a connection out. The page queries and the commands' own
// statements each leave connections for the uses above them, so runaway page
// queries can neither make collection's writes wait nor starve the alert list.
enum class ConnectionUse {
    Collection,  // collection's reads and writes: may take every connection
    Command,     // the commands' fixed statements (alert list, preferences): leave one for collection
    PageQuery,   // statements from the pages' expressions, and the index work they cause: leave one more
};

struct PoolConfig {
    std::uint32_t max_size = 5;
    PoolTiming timing;
    // Opens one ready-to-use connection (the set-up hook included).
    std::function<Result<Connection>()> connect;
};

class ConnectionPool;

// While held, the pool's file is the index builder's to write: collection's
// checkouts wait until it is given back. An index build on a large table
// holds the write lock for longer than a writer's busy time-out, so it must
// never meet collection's writes on the lock; instead it stops as soon as
// collection asks (collection_waiting) and is given back at once.
class IndexBuildPermit {
public:
    IndexBuildPermit(IndexBuildPermit&& other) noexcept : pool_(std::move(other.pool_)) {}
    IndexBuildPermit& operator=(IndexBuildPermit&&) = delete;
    IndexBuildPermit(const IndexBuildPermit&) = delete;
    IndexBuildPermit& operator=(const IndexBuildPermit&) = delete;
    ~IndexBuildPermit();

private:
    friend class ConnectionPool;
    explicit IndexBuildPermit(std::shared_ptr<ConnectionPool> pool) : pool_(std::move(pool)) {}
    std::shared_ptr<ConnectionPool> pool_;
};

// A connection lent by a pool; it goes back when this handle is destroyed.
// The handle keeps its pool alive.
class PooledConnection {
public:
    PooledConnection(PooledConnection&& other) noexcept = default;
    PooledConnection& operator=(PooledConnection&& other) noexcept;
    PooledConnection(const PooledConnection&) = delete;
    PooledConnection& operator=(const PooledConnection&) = delete;
    ~PooledConnection();

    Connection& operator*() { return *connection_; }
    Connection* operator->() { return &*connection_; }
    Connection& get() { return *connection_; }

private:
    friend class ConnectionPool;
    PooledConnection(std::shared_ptr<ConnectionPool> pool, Connection connection,
                     std::chrono::steady_clock::time_point created, ConnectionUse use);
    void give_back();

    std::shared_ptr<ConnectionPool> pool_;
    std::optional<Connection> connection_;
    std::chrono::steady_clock::time_point created_;
    ConnectionUse use_ = ConnectionUse::Collection;
};

class ConnectionPool : public std::enable_shared_from_this<ConnectionPool> {
public:
    static constexpr int kWorkerThreads = 3;

    // Starts the workers and waits, at most the fill timeout, until
    // every connection is open. Failing that: "timed out waiting for
    // connection", followed by ": " and the last connection error if any.
    static Result<std::shared_ptr<ConnectionPool>> build(PoolConfig config);

    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;
    ~ConnectionPool();

    // Takes a connection out, waiting at most the connection timeout (or the
    // given one) for a connection that this use may take.
    Result<PooledConnection> get(ConnectionUse use = ConnectionUse::Collection);
    Result<PooledConnection> get_timeout(std::chrono::milliseconds timeout,
                                         ConnectionUse use = ConnectionUse::Collection);

    // Waits, at most the given time, until collection neither holds nor
    // waits for a connection, then keeps collection's checkouts waiting until
    // the permit is given back. Failing that: "collection is writing".
    Result<IndexBuildPermit> begin_index_build(std::chrono::milliseconds timeout);
    // Collection holds a connection or waits for one: an index build in
    // progress should stop. Safe to call from any thread without a lock.
    bool collection_waiting() const { return collection_present_.load(std::memory_order_relaxed) > 0; }

    // Frees what the idle connections' page caches hold (a lent connection
    // is its borrower's alone).
    void release_idle_memory();

    // Open connections, idle and in use.
    std::uint32_t connections() const;
    std::uint32_t idle_connections() const;
    std::uint32_t max_size() const { return config_.max_size; }
    const PoolTiming& timing() const { return config_.timing; }

private:
    struct Idle {
        Connection connection;
        std::chrono::steady_clock::time_point created;
        std::chrono::steady_clock::time_point idle_since;
    };

    explicit ConnectionPool(PoolConfig config);
    friend class PooledConnection;
    friend class IndexBuildPermit;
    void end_index_build();
    void put_back(Connection connection, std::chrono::steady_clock::time_point created, ConnectionUse use);
    bool may_take(ConnectionUse use) const;
    void count_use(ConnectionUse use, int step);
    void worker_loop();
    void open_one(std::unique_lock<std::mutex>& lock);
    std::vector<Idle> take_expired(std::chrono::steady_clock::time_point now);
    std::string timeout_text() const;

    PoolConfig config_;
    mutable std::mutex mutex_;
    std::condition_variable available_;  // a connection became idle
    std::condition_variable work_;       // something for the workers
    std::vector<Idle> idle_;             // most recently returned last
    std::uint32_t in_use_ = 0;
    std::uint32_t in_use_by_command_ = 0;
    std::uint32_t in_use_by_page_query_ = 0;
    std::atomic<std::uint32_t> collection_present_{0};  // collection's checkouts, held or awaited
    bool index_building_ = false;
    std::uint32_t opening_ = 0;          // being opened by a worker
    std::uint32_t wanted_ = 0;           // still to be opened
    std::optional<std::string> last_error_;
    std::chrono::steady_clock::time_point next_cleanup_;
    std::chrono::steady_clock::time_point next_attempt_;  // after a failed open
    std::chrono::milliseconds retry_delay_{0};
    bool closing_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace kestrune
