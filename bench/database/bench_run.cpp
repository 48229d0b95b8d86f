#include "bench_run.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "database/spine/init_database.hpp"
#include "event_fill.hpp"
#include "platform/end_process.hpp"

namespace kestrune::bench {

long env_number(const char* name, long fallback) {
    const char* value = std::getenv(name);
    return value ? std::atol(value) : fallback;
}

void die(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    platform::end_process(1);
}

std::string load_text() {
    double one = 0, five = 0, fifteen = 0;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf %lf %lf", &one, &five, &fifteen) != 3) one = five = fifteen = 0;
        std::fclose(file);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

std::unique_ptr<BenchStorage> event_storage(long rows) {
    const char* kept = std::getenv("KESTRUNE_BENCH_STORE");
    const bool filled_before = kept && *kept;
    auto storage = std::make_unique<BenchStorage>();
    if (auto ready = init_database(); !ready) die("init_database: " + ready.error().text());
    if (!filled_before)
        if (auto filled = fill_event_logs(rows, std::chrono::system_clock::now()); !filled) die(filled.error().text());
    return storage;
}

ColumnSpec query_column(std::string calc, std::string alias, std::optional<SortDirection> order) {
    ColumnSpec spec;
    spec.key = calc;
    spec.calcColumn = std::move(calc);
    spec.selectAlias = std::move(alias);
    spec.orderBy = order;
    return spec;
}

}  // namespace kestrune::bench
