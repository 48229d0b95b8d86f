// Storage in a temporary folder for the benchmarks: the database files and
// the credential store (the host file store) both live there. A folder named
// by KESTRUNE_BENCH_STORE is used instead and kept, so that a large table is
// filled once and measured many times (copy it to compare two builds: each
// leaves the indexes it built behind).
#pragma once

#include <filesystem>

namespace kestrune::bench {

class BenchStorage {
public:
    BenchStorage();
    BenchStorage(const BenchStorage&) = delete;
    BenchStorage& operator=(const BenchStorage&) = delete;
    ~BenchStorage();
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
    bool keep_ = false;
};

// Removes every pool from the registry, closing them.
void drop_all_pools();

}  // namespace kestrune::bench
