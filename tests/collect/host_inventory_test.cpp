// The collectors over the snapshot folder that stands for the machine here.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "collect/sweep/devices_read.hpp"
#include "collect/sweep/services_read.hpp"
#include "collect/sweep/startup_read.hpp"
#include "collect/sweep/tasks_read.hpp"
#include "fakes/scoped_env.hpp"
#include "fakes/temp_dir.hpp"
#include "platform/host/inventory_snapshot.hpp"

namespace kestrune {
namespace {

class SnapshotFolder : public ::testing::Test {
protected:
    void use(std::optional<std::string> folder) { fixture_.emplace("KESTRUNE_PLATFORM_FIXTURE", std::move(folder)); }
    std::optional<kestrune::testing::ScopedEnv> fixture_;
};

TEST_F(SnapshotFolder, TheSampleMachineFeedsEveryCollector) {
    use(KESTRUNE_SAMPLE_MACHINE);

    auto devices_api = platform::make_device_api();
    auto devices = read_devices(*devices_api);
    ASSERT_TRUE(devices) << devices.error().text();
    EXPECT_GE(devices->size(), 30u);
    EXPECT_EQ(std::count_if(devices->begin(), devices->end(), [](auto& d) { return d.device_id == "Unknown ID"; }), 1);

    auto services_api = platform::make_service_control_api();
    auto services = enumerate_services(*services_api);
    ASSERT_TRUE(services) << services.error().text();
    EXPECT_GE(services->size(), 30u);
    std::vector<std::string> service_names;
    for (const auto& s : *services) service_names.push_back(s.name);
    EXPECT_THAT(service_names, ::testing::Contains("Dnscache"));  // a member of a load-order group
    EXPECT_THAT(service_names, ::testing::Not(::testing::Contains("disk")));

    auto scheduler = platform::make_task_scheduler_api();
    auto tasks = read_scheduled_tasks(*scheduler);
    std::vector<std::string> task_paths;
    for (const auto& t : tasks) task_paths.push_back(t.path);
    EXPECT_THAT(task_paths, ::testing::Contains("\\Microsoft\\Windows\\Defrag\\ScheduledDefrag"));
    EXPECT_THAT(task_paths, ::testing::Not(::testing::Contains(::testing::HasSubstr("UpdateOrchestrator"))));
    EXPECT_GE(tasks.size(), 12u);

    auto sources = platform::make_startup_sources();
    std::vector<std::string> ids;
    for (const auto& app : read_startup_apps(*sources)) ids.push_back(app.location + "_" + app.name);
    EXPECT_THAT(ids, ::testing::UnorderedElementsAre(
                         "HKCU_ContosoSync", "HKCU_FabrikamTray", "HKCU_", "HKLM_SecurityHealth",
                         "HKLM_RtkAudUService", "HKLM_Contoso Drive Helper", "User Startup Folder_Contoso Notes",
                         "User Startup Folder_sync-drives", "Common Startup Folder_Fabrikam Agent",
                         "Common Startup Folder_mount-shares", "Common Startup Folder_VendorLauncher",
                         "Common Startup Folder_bundle.tar"));
}

TEST_F(SnapshotFolder, NoSnapshotIsAnEmptyMachine) {
    for (bool set : {false, true}) {
        SCOPED_TRACE(set);
        kestrune::testing::TempDir machine;
        use(set ? std::optional((machine.path() / "no-such-machine").string()) : std::nullopt);
        auto devices_api = platform::make_device_api();
        auto services_api = platform::make_service_control_api();
        auto scheduler = platform::make_task_scheduler_api();
        auto sources = platform::make_startup_sources();
        EXPECT_TRUE(read_devices(*devices_api)->empty());
        EXPECT_TRUE(enumerate_services(*services_api)->empty());
        EXPECT_TRUE(read_scheduled_tasks(*scheduler).empty());
        EXPECT_TRUE(read_startup_apps(*sources).empty());
    }
}

TEST(InventoryJson, BadInputIsNamedPrecisely) {
    const std::pair<const char*, const char*> cases[] = {
        {"{", "inventory.json: not valid JSON"},
        {"[]", "inventory.json: invalid type: sequence, expected a map"},
        {R"({"devices": {}})", "inventory.json: devices: invalid type: map, expected a sequence"},
        {R"({"devices": [{"instance_id": 5}]})",
         "inventory.json: devices[0].instance_id: invalid type: integer `5`, expected a string"},
        {R"({"services": [{"name": "a"}]})", "inventory.json: services[0]: missing field `display_name`"},
        {R"({"services": [{"name": "a", "display_name": "A", "state": -1}]})",
         "inventory.json: services[0].state: integer `-1` is out of range"},
        {R"({"task_root": {"folders": [{"name": "X", "tasks": [{"name": "t", "enabled": 1}]}]}})",
         "inventory.json: task_root.folders[0].tasks[0].enabled: invalid type: integer `1`, expected a boolean"},
        {R"({"run_keys": {"HKCU": [{"name": "x", "type": "REG_QWORD"}]}})",
         "inventory.json: run_keys.HKCU[0].type: unknown registry type, expected one of REG_SZ, REG_EXPAND_SZ, "
         "REG_DWORD, REG_BINARY"},
        {R"({"run_keys": {"HKLM": [{"name": "x", "type": "REG_BINARY", "data": "abc"}]}})",
         "inventory.json: run_keys.HKLM[0].data: expected pairs of hexadecimal digits"},
    };
    for (const auto& [text, message] : cases) {
        auto snapshot = platform::host::parse_inventory(text);
        ASSERT_FALSE(snapshot) << text;
        EXPECT_EQ(snapshot.error().text(), message);
    }
}

TEST_F(SnapshotFolder, ABrokenInventoryFailsTheCollectorsThatCanFail) {
    kestrune::testing::TempDir folder;
    std::ofstream(folder.path() / "inventory.json") << R"({"devices": [{"instance_id": 5}]})";
    use(folder.path().string());
    auto devices_api = platform::make_device_api();
    auto devices = read_devices(*devices_api);
    ASSERT_FALSE(devices);
    EXPECT_THAT(devices.error().text(), ::testing::StartsWith("SetupDiGetClassDevsW failed: inventory.json: "));
    auto scheduler = platform::make_task_scheduler_api();
    EXPECT_TRUE(read_scheduled_tasks(*scheduler).empty());
}

}  // namespace
}  // namespace kestrune
