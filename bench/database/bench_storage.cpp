/*
 * Points the data and credential folders at one root through environment variables, and on
 * destruction closes the pools before deleting that root, unless it was named by the environment.
 */
#include "bench_storage.hpp"

#include <cstdlib>
#include <string>

#include "database/spine/pool_registry.hpp"
#include "platform/credential_backend.hpp"

namespace kestrune::bench {

BenchStorage::BenchStorage() {
    if (const char* kept = std::getenv("KESTRUNE_BENCH_STORE"); kept && *kept) {
        root_ = kept;
        keep_ = true;
        std::filesystem::create_directories(root_);
    } else {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrune-bench-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
    }
    ::setenv("LOCALAPPDATA", (root_ / "AppData").c_str(), 1);
    ::setenv("KESTRUNE_CREDENTIAL_DIR", (root_ / "credentials").c_str(), 1);
    platform::set_credential_backend(nullptr);  // the host store, now pointed here
}

BenchStorage::~BenchStorage() {
    drop_all_pools();
    if (keep_) return;
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

void drop_all_pools() {
    auto& registry = POOL_REGISTRY();
    decltype(registry.entries) old;
    {
        std::lock_guard lock(registry.mutex);
        // Swapped out under the lock but destroyed when old leaves the function, so the registry's
        // mutex is not held while its entries are torn down.
        old.swap(registry.entries);
    }
}

}  // namespace kestrune::bench
