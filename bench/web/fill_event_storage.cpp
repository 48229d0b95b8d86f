// Writes generated events into the storage that LOCALAPPDATA and
// KESTRUNE_CREDENTIAL_DIR name, for the page benchmarks:
//   fill_event_storage ROWS
// KESTRUNE_BENCH_EVENTS ("even", "twins", "skewed") says how the events
// differ (event_fill.hpp).
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/end_process.hpp"
#include "database/spine/init_database.hpp"
#include "event_fill.hpp"

int main(int argc, char** argv) {
    using namespace std::chrono;
    const long rows = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    if (auto ready = kestrune::init_database(); !ready) {
        std::fprintf(stderr, "init_database: %s\n", ready.error().text().c_str());
        kestrune::platform::end_process(1);
    }
    const auto started = steady_clock::now();
    if (auto filled = kestrune::bench::fill_event_logs(rows, system_clock::now(),
                                                            kestrune::bench::event_mix_from_environment()); !filled) {
        std::fprintf(stderr, "%s\n", filled.error().text().c_str());
        kestrune::platform::end_process(1);
    }
    std::printf("%ld event rows written in %.1f s\n", rows, duration<double>(steady_clock::now() - started).count());
    kestrune::platform::end_process(0);
}
