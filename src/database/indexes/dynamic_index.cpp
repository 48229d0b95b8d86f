#include "database/indexes/dynamic_index.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>

#include <fmt/format.h>

#include "database/indexes/dynamic_index_cap.hpp"
#include "database/indexes/dynamic_index_name.hpp"
#include "database/indexes/index_build_turn.hpp"
#include "database/indexes/repeated_events.hpp"
#include "database/spine/pool_registry.hpp"
#include "core/print_line.hpp"
#include "database/indexes/table_indexes.hpp"
#include "database/spine/memory_after_work.hpp"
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

void IndexCreationQueue::submit(std::string table, IndexRequest request) {
    {
        std::lock_guard lock(mutex_);
        Key key{std::move(table), std::move(request)};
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
    static auto* queue =
        new IndexCreationQueue([](const std::string& table, const IndexRequest& request) {
            create_dynamic_index_in_background(table, request);
            // A build sorts the whole table in memory.
            release_memory_after_work();
        });
    return *queue;
}

}  // namespace

void spawn_dynamic_index_creation(std::string_view table, const IndexRequest& request) {
    if (request.empty()) return;
    try {
        shared_index_queue().submit(std::string(table), request);
    } catch (const std::exception&) {
        // The worker could not be started; the query's rows are complete and
        // the index is an optimisation only, so a later query asks again.
    }
}

void wait_for_dynamic_index_creation() { shared_index_queue().wait_until_idle(); }

void create_dynamic_index_in_background(const std::string& table, const IndexRequest& request) {
    auto pool = get_pool(table);
    if (!pool) {
        print_line(stdout, "Failed to get pool for async index: " + pool.error().text());
        return;
    }
    auto connection = (*pool)->get(ConnectionUse::PageQuery);
    if (!connection) return;
    build_between_collection_writes(**pool, connection->get(),
                                    [&] { create_dynamic_index(connection->get(), table, request); });
}

namespace {

// The request without the names that name no column of the table (the
// rowid among them).
IndexRequest on_table_columns(const std::vector<TableColumn>& columns, IndexRequest request) {
    const auto not_a_column = [&](std::string_view name) {
        return std::none_of(columns.begin(), columns.end(),
                            [&](const TableColumn& column) { return same_sql_name(column.name, name); });
    };
    std::erase_if(request.equal, not_a_column);
    std::erase_if(request.ordered, [&](const IndexColumn& column) { return not_a_column(column.name); });
    return request;
}

// A pending checkpoint holds up every write: collection waits no longer.
constexpr std::chrono::milliseconds kCheckpointWait{250};

// The first name of the column list's that no other index (or table) holds;
// none when every one is held, and the database's error when a name could
// not be looked up.
constexpr unsigned kNameAttempts = 8;
Result<std::optional<std::string>> free_dynamic_index_name(Connection& connection, std::string_view table,
                                                           const std::vector<IndexColumn>& columns) {
    for (unsigned attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = dynamic_index_name(table, columns, attempt);
        Result<bool> taken = is_schema_name_taken(connection, name);
        if (!taken) return fail(taken.error());
        if (!*taken) return std::optional(std::move(name));
    }
    return std::optional<std::string>();
}

}  // namespace

void create_dynamic_index(Connection& connection, std::string_view table, const IndexRequest& request) {
    const TableFacts facts = read_table_facts(connection, table);
    if (request.repeated_events && !facts.repeated_events) {
        if (Status made = create_repeated_events(connection, table); !made) {
            if (!interrupted_for_collection(connection))
                print_line(stdout, fmt::format("Failed to create the record of repeated events of {}: {}", table,
                                               made.error().text()));
            return;
        }
    }
    const IndexRequest wanted = on_table_columns(facts.columns, request);
    if (!wanted.asks_index()) return;
    // An index that starts with these columns, the schema's or one built
    // before, already serves; a second one would only slow every write.
    for (const TableIndex& index : facts.indexes) {
        if (!index_serves(index, wanted)) continue;
        note_dynamic_index_use(table, index.name);
        return;
    }
    const std::vector<IndexColumn> columns = requested_index_keys(wanted);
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
