// Process entry: initialises storage and ends.
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "database/init_database.hpp"

int main() {
    if (auto ready = kestrune::init_database(); !ready) {
        fmt::print(stderr, "Startup failed: {}\n", ready.error().message);
        std::fflush(stderr);
        return 1;
    }
    std::fflush(stdout);
    return 0;
}
