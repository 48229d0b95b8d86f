#include "collect/start_collection.hpp"

#include <sys/resource.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

// The process's address space in bytes, from /proc/self/status.
rlim_t address_space_in_use() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:")) return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
    return 0;
}

// Leaves too little address space for a thread's stack, which even a
// privileged process cannot exceed, so creating the thread fails.
void start_without_room_for_a_thread() {
    const rlim_t room = address_space_in_use() + 1024 * 1024;
    const rlimit limit{room, room};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return;
    start_collection_thread();
}

TEST(StartCollectionThreadDeathTest, ThreadThatCannotBeCreatedIsAFatalStop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(start_without_room_for_a_thread(), ::testing::ExitedWithCode(101),
                "^failed to spawn thread: Resource temporarily unavailable \\(os error 11\\)\n$");
}

}  // namespace
}  // namespace kestrune
