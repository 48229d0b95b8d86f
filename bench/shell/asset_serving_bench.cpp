// Serving a page from the embedded table: lookup, Brotli unpacking and the
// route fallback, per request.
#include <benchmark/benchmark.h>

#include "app/asset_resolution.hpp"

namespace {

using namespace kestrune;

void serve(benchmark::State& state, const char* path) {
    for (auto _ : state) {
        auto asset = resolve_asset(app_assets(), path);
        benchmark::DoNotOptimize(asset);
    }
}

void BM_ServeMainPage(benchmark::State& state) { serve(state, "/index.html"); }
void BM_ServeClientRoute(benchmark::State& state) { serve(state, "/settings/appearance"); }
void BM_ServeMissingAssetFallback(benchmark::State& state) { serve(state, "/assets/missing-0000.js"); }

BENCHMARK(BM_ServeMainPage);
BENCHMARK(BM_ServeClientRoute);
BENCHMARK(BM_ServeMissingAssetFallback);

}  // namespace

BENCHMARK_MAIN();
