#include "database/indexes/dynamic_index.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>

#include "database/indexes/dynamic_index_cap.hpp"
#include "database/indexes/dynamic_index_name.hpp"
#include "database/indexes/index_build_turn.hpp"
#include "database/indexes/index_candidates.hpp"
#include "database/spine/pool_registry.hpp"
#include "core/print_line.hpp"
#include "database/indexes/table_indexes.hpp"
#include "database/spine/wal_checkpoint.hpp"

namespace kestrune {

IndexCreationQueue::IndexCreationQueue(Job job) : job_(std::move(job)), thread_([this] { run(); }) {}

IndexCreationQueue::~IndexCreationQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void IndexCreationQueue::submit(std::string table, std::vector<std::string> columns) {
    {
        std::lock_guard lock(mutex_);
        Key key{std::move(table), std::move(columns)};
        if (!pending_.insert(key).second) return;
        queued_.push_back(std::move(key));
    }
    changed_.notify_all();
}

void IndexCreationQueue::wait_until_idle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pending_.empty(); });
}

void IndexCreationQueue::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
        if (queued_.empty()) return;
        Key key = std::move(queued_.front());
        queued_.pop_front();
        lock.unlock();
        try {
            job_(key.first, key.second);
        } catch (...) {
            // An index is an optimisation only; the next query asks again.
        }
        lock.lock();
        pending_.erase(key);
        changed_.notify_all();
    }
}

namespace {

// Never destroyed: the worker may still run while the process ends.
IndexCreationQueue& shared_index_queue() {
    static auto* queue = new IndexCreationQueue(&create_dynamic_index_in_background);
    return *queue;
}

}  // namespace

void spawn_dynamic_index_creation(std::string_view table, const std::vector<std::string>& candidates) {
    std::vector<std::string> columns = index_column_words(candidates);
    if (columns.empty()) return;
    try {
        shared_index_queue().submit(std::string(table), std::move(columns));
    } catch (const std::exception&) {
        // The worker could not be started; the query's rows are complete and
        // the index is an optimisation only, so a later query asks again.
    }
}

void wait_for_dynamic_index_creation() { shared_index_queue().wait_until_idle(); }

void create_dynamic_index_in_background(const std::string& table, const std::vector<std::string>& columns) {
    auto pool = get_pool(table);
    if (!pool) {
        print_line(stdout, "Failed to get pool for async index: " + pool.error().text());
        return;
    }
    auto connection = (*pool)->get(ConnectionUse::PageQuery);
    if (!connection) return;
    build_between_collection_writes(**pool, connection->get(),
                                    [&] { create_dynamic_index(connection->get(), table, columns); });
}

namespace {

// The candidates' plain names that name a column of the table, in order:
// the rowid and names the table does not have are left out.
std::vector<std::string> table_column_words(Connection& connection, std::string_view table,
                                            const std::vector<std::string>& candidates) {
    const std::vector<TableColumn> columns = table_columns(connection, table);
    std::vector<std::string> words = index_column_words(candidates);
    std::erase_if(words, [&](const std::string& word) {
        return std::none_of(columns.begin(), columns.end(),
                            [&](const TableColumn& column) { return same_sql_name(column.name, word); });
    });
    return words;
}

// A pending checkpoint holds up every write: collection waits no longer.
constexpr std::chrono::milliseconds kCheckpointWait{250};

// The first name of the column list's that no other index (or table) holds;
// none when every one is held, and the database's error when a name could
// not be looked up.
constexpr unsigned kNameAttempts = 8;
Result<std::optional<std::string>> free_dynamic_index_name(Connection& connection, std::string_view table,
                                                           const std::vector<std::string>& columns) {
    for (unsigned attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = dynamic_index_name(table, columns, attempt);
        Result<bool> taken = is_schema_name_taken(connection, name);
        if (!taken) return fail(taken.error());
        if (!*taken) return std::optional(std::move(name));
    }
    return std::optional<std::string>();
}

}  // namespace

void create_dynamic_index(Connection& connection, std::string_view table, const std::vector<std::string>& candidates) {
    const std::vector<std::string> columns = table_column_words(connection, table, candidates);
    if (columns.empty()) return;
    // An index over exactly these columns, the schema's or one built before,
    // already serves; a second one would only slow every write.
    if (std::optional<std::string> existing = index_over_columns(connection, table, columns)) {
        note_dynamic_index_use(table, *existing);
        return;
    }
    const Result<std::optional<std::string>> free_name = free_dynamic_index_name(connection, table, columns);
    if (!free_name || !*free_name) {
        // Interrupted, the build stops here and runs again in the next pause.
        if (!free_name && interrupted_for_collection(connection)) return;
        print_line(stdout, "Failed to create index " + dynamic_index_name(table, columns) + ": " +
                               (free_name ? "every name for its columns is taken" : free_name.error().text()));
        return;
    }
    const std::string& name = **free_name;
    if (Status created = connection.exec(dynamic_index_statement(name, table, columns)); !created) {
        if (!interrupted_for_collection(connection))
            print_line(stdout, "Failed to create index " + name + ": " + created.error().text());
        return;
    }
    note_dynamic_index_use(table, name);
    enforce_dynamic_index_cap(connection, table);
    // The build wrote every page of the index to the log; left there, the
    // next start reads it all back before the table's first query.
    if (Status emptied = truncate_write_ahead_log(connection, kCheckpointWait); !emptied)
        print_line(stdout, "Failed to checkpoint after index " + name + ": " + emptied.error().text());
}

}  // namespace kestrune
