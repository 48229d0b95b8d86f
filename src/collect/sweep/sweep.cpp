/*
 * Times one pass over four inventories and hands each list straight from its collector to its
 * writer. `run_block` joins the two and answers whether rows were stored; the answers are combined
 * so that `rows_stored` is called at most once, after the last block. Blocks run one after another
 * on the calling thread, and an error returned in one leaves the others to run.
 */
#include "collect/sweep/sweep.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "collect/sweep/devices_read.hpp"
#include "collect/sweep/services_read.hpp"
#include "collect/sweep/startup_read.hpp"
#include "collect/sweep/sweep_writers.hpp"
#include "collect/sweep/tasks_read.hpp"
#include "database/spine/pool_registry.hpp"
#include "core/print_line.hpp"

namespace kestrune {
namespace {

// One block: the table's connection is held while its collector runs and
// its writer writes. Answers whether it stored rows.
template <class Collect, class Save>
bool run_block(std::string_view table, std::string_view writer, Collect collect, Save save) {
    // The connection comes first, so nothing is collected when there is nowhere to write it.
    auto pool = get_pool(table);
    if (!pool) return false;
    auto connection = (*pool)->get();
    if (!connection) return false;
    const auto records = collect();
    if (auto saved = save(connection->get(), records); !saved) {
        print_line(stderr, fmt::format("{} error: {}", writer, saved.error().text()));
        return false;
    }
    // Saving an empty list succeeds without writing, so success alone does not mean that rows were
    // stored.
    return !records.empty();
}

// Lets collectors that can fail share `run_block` with those that return a plain vector.
template <class T>
std::vector<T> or_empty(Result<std::vector<T>> result) {
    return result ? std::move(*result) : std::vector<T>();
}

}  // namespace

std::string sweep_completed_line(std::chrono::steady_clock::duration elapsed) {
    return fmt::format("[Sweep] Completed in {:.4f}s", std::chrono::duration<double>(elapsed).count());
}

Status run_sweep(InventorySources& sources, const RowsStored& rows_stored) {
    const auto start = std::chrono::steady_clock::now();
    bool stored = run_block("device_drivers", "save_devices",
                            [&] { return or_empty(read_devices(sources.devices)); }, save_devices);
    // `|=` evaluates its right side even when `stored` is already true; `||` would skip the
    // remaining blocks after the first success.
    stored |= run_block("service_info", "save_services",
                        [&] { return or_empty(enumerate_services(sources.services)); }, save_services);
    stored |= run_block("task_info", "save_tasks", [&] { return read_scheduled_tasks(sources.tasks); }, save_tasks);
    stored |= run_block("startup_apps", "save_startup_items", [&] { return read_startup_apps(sources.startup); },
                        save_startup_items);
    print_line(stdout, sweep_completed_line(std::chrono::steady_clock::now() - start));
    if (stored && rows_stored) rows_stored();
    return {};
}

Status run_sweep(const RowsStored& rows_stored) {
    auto devices = platform::make_device_api();
    auto services = platform::make_service_control_api();
    auto tasks = platform::make_task_scheduler_api();
    auto startup = platform::make_startup_sources();
    // Holds references only, so the four owners above must live until the inner call returns.
    InventorySources sources{*devices, *services, *tasks, *startup};
    return run_sweep(sources, rows_stored);
}

}  // namespace kestrune
