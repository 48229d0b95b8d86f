/*
 * Checks a program search over an ordered folder list and the splitter that makes such a list from
 * a search path. The existence test is passed in as a function, here a lookup in a fixed set, so
 * the results don't depend on the machine's disk.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/program_lookup.hpp"

namespace kestrune::platform {
namespace {

TEST(ProgramLookup, TakesTheFirstFolderThatHasTheFile) {
    std::set<std::string> files{"C:\\Windows\\system32\\cmd.exe", "C:\\App\\cmd.exe", "C:\\Tools\\powershell.exe"};
    auto exists = [&](const std::string& path) { return files.contains(path); };
    // cmd.exe is in both system32 and App, so only the order decides. The system32 entry already
    // ends in the separator and Tools does not, yet both must join with exactly one.
    std::vector<std::string> folders{"", "C:\\Windows\\system32\\", "C:\\App", "C:\\Tools"};

    EXPECT_EQ(find_program("cmd.exe", folders, '\\', exists), "C:\\Windows\\system32\\cmd.exe");
    EXPECT_EQ(find_program("powershell.exe", folders, '\\', exists), "C:\\Tools\\powershell.exe");
    EXPECT_EQ(find_program("missing.exe", folders, '\\', exists), std::nullopt);
    EXPECT_EQ(find_program("cmd.exe", {}, '\\', exists), std::nullopt);
}

TEST(ProgramLookup, SplitsSearchPathsDroppingEmptyParts) {
    EXPECT_EQ(split_search_path("/a::/b:", ':'), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(split_search_path("", ':'), std::vector<std::string>{});
    EXPECT_EQ(split_search_path("C:\\x;C:\\y z", ';'), (std::vector<std::string>{"C:\\x", "C:\\y z"}));
}

}  // namespace
}  // namespace kestrune::platform
