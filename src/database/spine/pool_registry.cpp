#include "database/spine/pool_registry.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "core/process_setting.hpp"
#include "database/spine/clock_reads.hpp"
#include "database/spine/sealed_temp_files.hpp"
#include "database/spine/connection_setup.hpp"
#include "database/spine/db_path.hpp"
#include "database/spine/table_file_check.hpp"

namespace kestrune {

PoolRegistry& POOL_REGISTRY() {
    // Never destroyed: pools still lent out at exit must not meet a dead registry.
    static auto* registry = new PoolRegistry;
    return *registry;
}

std::uint32_t pool_size_for(std::string_view lower_name) { return lower_name == "event_logs" ? 10 : 5; }

void release_idle_pool_memory() {
    auto& registry = POOL_REGISTRY();
    std::vector<std::shared_ptr<ConnectionPool>> pools;
    {
        std::lock_guard lock(registry.mutex);
        for (const auto& [name, entry] : registry.entries) pools.push_back(entry.pool);
    }
    for (const auto& pool : pools) pool->release_idle_memory();
}

namespace {

// Checks the file and opens the pool; slow (key derivation, a damaged file's
// busy wait), so it runs outside the registry lock.
Result<PoolEntry> build_pool(const std::string& key) {
    auto path = db_path(key);
    if (auto file = prepare_db_file(path); !file) return std::unexpected(file.error());
    if (auto checked = check_table_file(path); !checked) return fail(report_unreadable_table(key, checked.error()));
    forget_unreadable_table(key);

    auto version = std::make_shared<TableDataVersion>(path);
    PoolConfig config;
    config.max_size = pool_size_for(key);
    config.timing = pool_timing();
    config.connect = [path, initializer = KestruneDbInitializer{key}, version]() -> Result<Connection> {
        // Page queries tell by their connection's file layer whether they read the clock.
        auto connection = Connection::open(path, kDatabaseOpenFlags, clock_noting_vfs());
        if (!connection) return connection;
        if (auto setup = initializer.on_acquire(*connection); !setup) return std::unexpected(setup.error());
        // Its temporary files are sealed, so a sort past a few megabytes
        // goes to them instead of the memory a page query may hold.
        if (clock_noting_vfs() != nullptr && sealed_temp_vfs() != nullptr)
            if (auto temp = connection->exec("PRAGMA temp_store = FILE"); !temp) return std::unexpected(temp.error());
        watch_table_writes(*connection, version);
        return connection;
    };
    auto pool = ConnectionPool::build(std::move(config));
    if (!pool) return std::unexpected(pool.error());
    return PoolEntry{std::move(*pool), 0, std::move(version)};
}

// The table's pool if the registry holds it, noting its peak.
std::optional<std::shared_ptr<ConnectionPool>> registered_pool(PoolRegistry& registry, const std::string& key) {
    const auto found = registry.entries.find(key);
    if (found == registry.entries.end()) return std::nullopt;
    PoolEntry& entry = found->second;
    entry.peak = std::max(entry.peak, entry.pool->connections());
    return entry.pool;
}

}  // namespace

Result<std::shared_ptr<ConnectionPool>> get_pool(std::string_view name) {
    auto& registry = POOL_REGISTRY();
    std::string key = lower_table_name(name);
    std::shared_ptr<std::mutex> build_lock;
    {
        std::lock_guard lock(registry.mutex);
        if (auto pool = registered_pool(registry, key)) return *pool;
        if (!is_valid_table_name(name)) return fail(fmt::format("invalid table name '{}'", name));
        auto& slot = registry.builds[key];
        if (!slot) slot = std::make_shared<std::mutex>();
        build_lock = slot;
    }
    // One build per table at a time; the others wait for it here and take
    // what it registered, while other tables' pools stay reachable.
    std::lock_guard building(*build_lock);
    {
        std::lock_guard lock(registry.mutex);
        if (auto pool = registered_pool(registry, key)) return *pool;
    }
    auto entry = build_pool(key);
    if (!entry) return std::unexpected(entry.error());
    std::shared_ptr<ConnectionPool> pool = entry->pool;
    std::lock_guard lock(registry.mutex);
    registry.entries.emplace(key, std::move(*entry));
    return pool;
}

std::shared_ptr<TableDataVersion> table_data_version(std::string_view name) {
    auto& registry = POOL_REGISTRY();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.entries.find(lower_table_name(name));
    return found == registry.entries.end() ? nullptr : found->second.data_version;
}

std::optional<PoolEntry> remove_pool_entry(std::string_view name) {
    auto& registry = POOL_REGISTRY();
    std::lock_guard lock(registry.mutex);
    auto found = registry.entries.find(lower_table_name(name));
    if (found == registry.entries.end()) return std::nullopt;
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
