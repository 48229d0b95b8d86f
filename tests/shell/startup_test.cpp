/*
 * Runs setup_app with three recording lambdas as its storage, collection and update steps, so that
 * one vector shows which steps ran and in what order. The storage step returns a Status, and that
 * result decides whether the other two start. Those two are handed the shared app handle, and the
 * recorded text changes if the handle arrives null.
 */
#include "app/startup.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrune {
namespace {

class NoApp final : public AppControl {
public:
    void exit(int) override {}
};

TEST(SetupApp, StorageFirstThenCollectionThenUpdateCheck) {
    std::vector<std::string> steps;
    StartupSteps wired{
        [&] { steps.push_back("storage"); return Status{}; },
        [&](std::shared_ptr<AppControl> app) { steps.push_back(app ? "collection" : "collection without handle"); },
        [&](std::shared_ptr<AppControl> app) { steps.push_back(app ? "update" : "update without handle"); },
    };
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(setup_app(std::make_shared<NoApp>(), wired));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(steps, (std::vector<std::string>{"storage", "collection", "update"}));
}

TEST(SetupApp, StorageFailureWritesOneLineAndStartsNothing) {
    std::vector<std::string> steps;
    StartupSteps wired{
        [&]() -> Status { return fail("Failed to open key store", Error("Access is denied.")); },
        [&](std::shared_ptr<AppControl>) { steps.push_back("collection"); },
        [&](std::shared_ptr<AppControl>) { steps.push_back("update"); },
    };
    ::testing::internal::CaptureStderr();
    auto result = setup_app(std::make_shared<NoApp>(), wired);
    // Only the outer message is printed and returned: the cause given to fail(), "Access is
    // denied.", must show up neither in this line nor in result.error().text().
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Startup failed: Failed to open key store\n");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "Failed to open key store");
    EXPECT_TRUE(steps.empty());
}

}  // namespace
}  // namespace kestrune
