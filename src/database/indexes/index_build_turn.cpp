/*
 * Runs an index build under a permit from the pool and gives way when collection wants the pool. A
 * progress handler polls the pool during the build and interrupts the running statement; the build
 * is then started again under a new permit, up to kAttempts times.
 */
#include "database/indexes/index_build_turn.hpp"

#include "database/spine/sqlcipher.hpp"

namespace kestrune {
namespace {

constexpr int kAttempts = 3;
// Virtual machine steps between two looks at the pool: a few microseconds.
constexpr int kStepsBetweenChecks = 1000;

// Interrupts the connection's statement once collection asks for the pool.
class YieldToCollection {
public:
    YieldToCollection(ConnectionPool& pool, Connection& connection) : pool_(pool), connection_(connection) {
        sqlite3_progress_handler(connection_.handle(), kStepsBetweenChecks, &YieldToCollection::on_progress, this);
    }
    YieldToCollection(const YieldToCollection&) = delete;
    YieldToCollection& operator=(const YieldToCollection&) = delete;
    ~YieldToCollection() { sqlite3_progress_handler(connection_.handle(), 0, nullptr, nullptr); }

    bool yielded() const { return yielded_; }

private:
    static int on_progress(void* self) {
        auto* yield = static_cast<YieldToCollection*>(self);
        // The flag stays set, so later statements of the same build are interrupted too, even if
        // collection has stopped waiting.
        if (yield->pool_.collection_waiting()) yield->yielded_ = true;
        return yield->yielded_ ? 1 : 0;
    }

    ConnectionPool& pool_;
    Connection& connection_;
    bool yielded_ = false;
};

}  // namespace

void build_between_collection_writes(ConnectionPool& pool, Connection& connection,
                                     const std::function<void()>& build) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        auto permit = pool.begin_index_build(pool.timing().connection_timeout);
        if (!permit) return;
        // Declared after the permit, so the handler is removed before the permit is destroyed.
        YieldToCollection yield(pool, connection);
        build();
        if (!yield.yielded()) return;
    }
}

bool interrupted_for_collection(Connection& connection) {
    // SQLite keeps only the latest call's code, so ask before using the connection again.
    return sqlite3_errcode(connection.handle()) == SQLITE_INTERRUPT;
}

}  // namespace kestrune
