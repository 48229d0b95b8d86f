// The launcher starts a program found in the system's folders, through
// CreateProcessW, and does not wait for it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "fakes/temp_dir.hpp"
#include "platform/process_start.hpp"

namespace kestrune {
namespace {

TEST(WindowsLauncherTest, StartsCmdFromTheSystemFolder) {
    testing::TempDir temp;
    const auto made = temp.path() / "made by cmd";
    auto started = platform::system_process_starter().start_detached("cmd", {"/C", "mkdir", made.string()});
    ASSERT_TRUE(started) << started.error().text();
    // The child runs on its own; give it generous time on a busy machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(made) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(std::filesystem::is_directory(made));
}

TEST(WindowsLauncherTest, AProgramThatIsNowhereIsNotFound) {
    auto started = platform::system_process_starter().start_detached("kestrune-no-such-program", {});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().text(), "program not found");
}

}  // namespace
}  // namespace kestrune
