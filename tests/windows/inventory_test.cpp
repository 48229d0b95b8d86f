// The inventory collectors on the system's own Service Control Manager,
// SetupAPI and Task Scheduler (Wine's, when run there).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "collect/sweep/devices_read.hpp"
#include "collect/sweep/services_read.hpp"
#include "collect/sweep/tasks_read.hpp"

namespace kestrune {
namespace {

bool same_name(std::string a, std::string b) {
    const auto lower = [](std::string& text) {
        std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
    };
    lower(a);
    lower(b);
    return a == b;
}

TEST(WindowsInventoryTest, ServicesComeWithTheirConfiguration) {
    auto api = platform::make_service_control_api();
    auto services = enumerate_services(*api);
    ASSERT_TRUE(services) << services.error().text();
    // The RPC service exists on every Windows, and in Wine.
    const auto rpc = std::ranges::find_if(*services, [](const ServiceEntry& s) { return same_name(s.name, "RpcSs"); });
    ASSERT_NE(rpc, services->end());
    EXPECT_FALSE(rpc->display_name.empty());
    ASSERT_TRUE(rpc->start_type.has_value());
    ASSERT_TRUE(rpc->binary_path.has_value());
    EXPECT_THAT(*rpc->binary_path, ::testing::HasSubstr(".exe"));
    for (const ServiceEntry& service : *services) EXPECT_FALSE(service.name.empty());
}

TEST(WindowsInventoryTest, PresentDevicesComeWithAnInstanceId) {
    auto api = platform::make_device_api();
    auto devices = read_devices(*api);
    ASSERT_TRUE(devices) << devices.error().text();
    ASSERT_FALSE(devices->empty());
    for (const DeviceDriver& device : *devices) {
        EXPECT_NE(device.device_id, "Unknown ID");
        EXPECT_THAT(device.device_id, ::testing::HasSubstr("\\"));
    }
}

// On Windows every step of the walk succeeds on the real COM objects. Wine's
// Task Scheduler service does not run, so there Connect fails with
// SCHED_E_SERVICE_NOT_RUNNING: the test then checks that error path, where
// the sweep lists no task and leaves COM as it found it.
TEST(WindowsInventoryTest, TheTaskSchedulerIsWalkedFromItsRootFolderOrSaysItIsNotRunning) {
    auto api = platform::make_task_scheduler_api();
    const bool entered = api->initialize_com();
    std::vector<ScheduledTask> tasks;
    bool connected = false;
    {
        auto service = api->create_service();
        ASSERT_TRUE(service) << service.error().text();
        auto connection = (*service)->connect();
        connected = connection.has_value();
        if (connected) {
            auto root = (*service)->folder(u"\\");
            ASSERT_TRUE(root) << root.error().text();
            auto walked = collect_tasks_in_folder(**root, tasks);
            EXPECT_TRUE(walked) << walked.error().text();
        } else {
            EXPECT_THAT(connection.error().text(), ::testing::HasSubstr("0x80041315"));
        }
    }
    if (entered) api->uninitialize_com();
    for (const ScheduledTask& task : tasks) EXPECT_TRUE(task.path.starts_with("\\")) << task.path;
    if (!connected) {
        EXPECT_TRUE(read_scheduled_tasks(*api).empty());
    }
}

}  // namespace
}  // namespace kestrune
