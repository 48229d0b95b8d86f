// Storage in a temporary folder for the benchmarks: the database files and
// the credential store (the host file store) both live there.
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
};

// Removes every pool from the registry, closing them.
void drop_all_pools();

}  // namespace kestrune::bench
