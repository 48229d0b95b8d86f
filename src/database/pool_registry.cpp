/*
 * Keeps one connection pool for each table, built at the first request and shared afterwards.
 * get_pool searches, checks the file, builds and stores under the registry's mutex, so two first
 * callers cannot build two pools for one table. remove_pool_entry takes an entry out, after which
 * the next get_pool builds a new one. A pool is given the timing in force when it is built.
 */
#include "database/pool_registry.hpp"

#include <fmt/format.h>

#include "core/process_setting.hpp"
#include "database/connection_setup.hpp"
#include "database/db_path.hpp"
#include "database/table_file_check.hpp"

namespace kestrune {

PoolRegistry& POOL_REGISTRY() {
    // Never destroyed: pools still lent out at exit must not meet a dead registry.
    static auto* registry = new PoolRegistry;
    return *registry;
}

// Compares exactly, so the name must already be in lower case; get_pool passes its key.
std::uint32_t pool_size_for(std::string_view lower_name) { return lower_name == "event_logs" ? 10 : 5; }

Result<std::shared_ptr<ConnectionPool>> get_pool(std::string_view name) {
    auto& registry = POOL_REGISTRY();
    std::lock_guard lock(registry.mutex);
    std::string key = lower_table_name(name);

    if (auto found = registry.entries.find(key); found != registry.entries.end()) {
        PoolEntry& entry = found->second;
        // The peak is raised only when a pool is looked up, so it is the highest count seen at
        // those moments.
        entry.peak = std::max(entry.peak, entry.pool->connections());
        return entry.pool;
    }

    if (!is_valid_table_name(name)) return fail(fmt::format("invalid table name '{}'", name));
    auto path = db_path(key);
    if (auto file = prepare_db_file(path); !file) return std::unexpected(file.error());
    if (auto checked = check_table_file(path); !checked) return fail(report_unreadable_table(key, checked.error()));
    forget_unreadable_table(key);

    PoolConfig config;
    config.max_size = pool_size_for(key);
    config.timing = pool_timing();
    // The function holds its own copies of the path and key, as the pool may call it after
    // get_pool has returned.
    config.connect = [path, initializer = KestruneDbInitializer{key}]() -> Result<Connection> {
        auto connection = Connection::open(path, kDatabaseOpenFlags);
        if (!connection) return connection;
        if (auto setup = initializer.on_acquire(*connection); !setup) return std::unexpected(setup.error());
        return connection;
    };
    auto pool = ConnectionPool::build(std::move(config));
    if (!pool) return pool;
    // Only a pool that was built is stored, so after a failure the next call starts afresh.
    registry.entries.emplace(key, PoolEntry{*pool, 0});
    return pool;
}

std::optional<PoolEntry> remove_pool_entry(std::string_view name) {
    auto& registry = POOL_REGISTRY();
    std::lock_guard lock(registry.mutex);
    auto found = registry.entries.find(lower_table_name(name));
    if (found == registry.entries.end()) return std::nullopt;
    // Moved out before the erase, which destroys the stored entry. Callers that already hold the
    // pool keep it alive.
    PoolEntry entry = std::move(found->second);
    registry.entries.erase(found);
    return entry;
}

void set_pool_timing(const PoolTiming& timing) {
    process_setting<PoolTiming>().set(timing);
}

PoolTiming pool_timing() {
    return process_setting<PoolTiming>().get();
}

}  // namespace kestrune
