// Storage on Windows's own calls: the key in the Credential Manager, random
// bytes from the system, files under LOCALAPPDATA.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "database/spine/pool_registry.hpp"
#include "database/preferences/preferences.hpp"
#include "fakes/quiet_init.hpp"
#include "fakes/storage_sandbox.hpp"
#include "platform/credential_backend.hpp"
#include "platform/random_source.hpp"

namespace kestrune {
namespace {

TEST(WindowsStorageTest, InitialisesTheFilesAndReopensThemWithTheirRows) {
    testing::StorageSandbox sandbox;  // LOCALAPPDATA in a temporary folder
    platform::set_credential_backend(nullptr);
    platform::set_random_source(nullptr);

    ASSERT_TRUE(testing::quiet_init());
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox.database_folder()))
        files += entry.path().extension() == ".db";
    EXPECT_EQ(files, 9);
    ASSERT_TRUE(save_user_preference("THEME", "dark"));

    // A second start: the same key opens the same files, and nothing is rebuilt.
    testing::clear_pool_registry();
    ASSERT_TRUE(testing::quiet_init());
    auto stored = load_all_user_preferences();
    ASSERT_TRUE(stored) << stored.error().text();
    EXPECT_THAT(*stored, ::testing::Contains(std::pair<std::string, std::string>("THEME", "dark")));
}

}  // namespace
}  // namespace kestrune
