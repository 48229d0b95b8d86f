// One connection pool per table, kept in a process-wide registry.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/result.hpp"
#include "database/spine/connection_pool.hpp"
#include "database/spine/table_data_version.hpp"

namespace kestrune {

struct PoolEntry {
    std::shared_ptr<ConnectionPool> pool;
    // The highest number of open connections seen at a get_pool that found
    // this entry.
    std::uint32_t peak = 0;
    // Moves with the commits made through the pool's connections.
    std::shared_ptr<TableDataVersion> data_version;
};

struct PoolRegistry {
    std::mutex mutex;
    std::unordered_map<std::string, PoolEntry> entries;  // by lower-cased table name
    // Held while a table's pool is built, by lower-cased table name.
    std::unordered_map<std::string, std::shared_ptr<std::mutex>> builds;
};

// Created on first use and never destroyed.
PoolRegistry& POOL_REGISTRY();

// 10 connections for "event_logs", 5 for every other table.
std::uint32_t pool_size_for(std::string_view lower_name);

// The table's pool, built on first use (the name may be given in any case).
// A build holds only its own table's build lock, never the registry's, so
// other tables' pools are handed out while it runs; every pool is registered
// complete. A failed build stores nothing and the next call tries again. A
// file that cannot be read (check_table_file) fails at once with "Table
// {table} cannot be read: {cause}", written on standard error the first time.
Result<std::shared_ptr<ConnectionPool>> get_pool(std::string_view name);

// Frees what the idle connections of every pool keep in their page caches.
void release_idle_pool_memory();

// The data version of the table's pool; null while it has none.
std::shared_ptr<TableDataVersion> table_data_version(std::string_view name);

// Removes the table's entry and hands it over; holders of the pool keep it.
std::optional<PoolEntry> remove_pool_entry(std::string_view name);

// The timing of pools built from now on. Tests shorten it.
void set_pool_timing(const PoolTiming& timing);
PoolTiming pool_timing();

}  // namespace kestrune
