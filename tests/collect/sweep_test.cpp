#include "collect/sweep/sweep.hpp"

#include <regex>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/spine/stored_text.hpp"
#include "collect/sweep/sweep_writers.hpp"
#include "database/spine/init_database.hpp"
#include "database/spine/pool_registry.hpp"
#include "database/spine/sqlcipher.hpp"
#include "fakes/inventory_fakes.hpp"
#include "fakes/storage_sandbox.hpp"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using platform::DeviceProperty;
using Row = std::vector<std::string>;

using platform::host::registry_string_bytes;

// A small machine behind the fakes.
struct FakeMachine {
    fakes::FakeDeviceApi devices;
    fakes::FakeServiceControl services;
    fakes::FakeTaskScheduler tasks;
    fakes::FakeStartupSources startup;
    InventorySources sources{devices, services, tasks, startup};

    FakeMachine() {
        devices.devices = {
            {u"PCI\\VEN_1", {{DeviceProperty::FriendlyName, registry_string_bytes(u"Ethernet")}, {DeviceProperty::Class, registry_string_bytes(u"Net")}}, true},
            {u"USB\\ROOT", {}, true},
        };
        platform::host::ServiceRecord spooler;
        spooler.name = u"Spooler";
        spooler.display_name = u"Print Spooler";
        spooler.current_state = 4;
        spooler.process_id = 3940;
        spooler.config = platform::ServiceConfig{2, u"LocalSystem", u"C:\\spoolsv.exe"};
        platform::host::ServiceRecord denied;
        denied.name = u"Odd";
        denied.display_name = u"Odd Service";
        denied.current_state = 9;
        services.services = {spooler, denied};
        tasks.root.tasks = {{u"On", 3, true, false, 2.0, 1.5}, {u"Off", 3, false, false, 0, 0}};
        startup.current_user_run = std::vector<platform::host::RegistryValueRecord>{{u"Foo", 1, registry_string_bytes(u"foo.exe")}};
        startup.known_folders[platform::KnownFolder::CommonStartup] = u"C:\\Common";
        startup.folders[u"C:\\Common"] = {{u"C:\\Common\\Foo.lnk", u"Foo.lnk", true}};
    }
};

class SweepTest : public ::testing::Test {
protected:
    explicit SweepTest(PoolTiming timing = PoolTiming{}) : sandbox_(timing) {}
    void SetUp() override { ASSERT_TRUE(init_database()); }

    std::vector<Row> rows(std::string_view table, std::string_view columns, std::string_view order = "1") {
        auto pool = get_pool(table);
        EXPECT_TRUE(pool);
        auto connection = (*pool)->get();
        EXPECT_TRUE(connection);
        auto statement = connection->get().prepare(
            std::string("SELECT ") + std::string(columns) + " FROM " + std::string(table) + " ORDER BY " +
            std::string(order));
        EXPECT_TRUE(statement) << statement.error().text();
        std::vector<Row> result;
        while (statement->step().value_or(false)) {
            Row row;
            for (int i = 0; i < statement->column_count(); ++i) row.push_back(statement->column_text(i));
            result.push_back(row);
        }
        return result;
    }

    std::set<std::string> timestamps(std::string_view table) {
        std::set<std::string> stamps;
        for (const Row& row : rows(table, "timestamp")) stamps.insert(row[0]);
        return stamps;
    }

    // Every run_sweep in a test prints to both streams; keep them.
    void sweep(FakeMachine& machine) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        run_sweep(machine.sources);
        out_ = ::testing::internal::GetCapturedStdout();
        err_ = ::testing::internal::GetCapturedStderr();
    }

    kestrune::testing::StorageSandbox sandbox_;
    std::string out_;
    std::string err_;
};

TEST_F(SweepTest, FillsTheFourTablesWithOneTimePerWriterCall) {
    FakeMachine machine;
    sweep(machine);
    EXPECT_EQ(err_, "");
    EXPECT_TRUE(std::regex_match(out_, std::regex(R"(\[Sweep\] Completed in \d+\.\d{4}s\n)"))) << out_;

    EXPECT_THAT(rows("device_drivers", "device_id, status, pnp_class, name, service, manufacturer, description"),
                ::testing::ElementsAre(Row{"PCI\\VEN_1", "Present", "Net", "Ethernet", "", "", ""},
                                     Row{"USB\\ROOT", "Present", "Unknown", "Unknown Device", "", "", ""}));
    EXPECT_THAT(rows("service_info", "name, display_name, status_code, process_id, start_type, account, binary_path, "
                                     "typeof(status_code)"),
                ::testing::ElementsAre(Row{"Odd", "Odd Service", "9", "0", "0", "", "", "integer"},
                                     Row{"Spooler", "Print Spooler", "4", "3940", "2", "LocalSystem", "C:\\spoolsv.exe",
                                         "integer"}));
    EXPECT_THAT(rows("task_info", "path, name, state, last_run_time, next_run_time, enabled"),
                ::testing::ElementsAre(Row{"\\Off", "Off", "1", "0", "0", "0"}, Row{"\\On", "On", "3", "2", "1.5", "1"}));
    EXPECT_THAT(rows("startup_apps", "id, name, command, location, user"),
                ::testing::ElementsAre(Row{"Common Startup Folder_All Users_Foo", "Foo", "C:\\Common\\Foo.lnk",
                                         "Common Startup Folder", "All Users"},
                                     Row{"HKCU_Current_Foo", "Foo", "foo.exe", "HKCU", "Current"}));
    for (const char* table : {"device_drivers", "service_info", "task_info", "startup_apps"}) {
        auto stamps = timestamps(table);
        EXPECT_EQ(stamps.size(), 1u) << table;
    }
}

// What the system gives is stored only as far as a page can read it back.
TEST_F(SweepTest, LongTextsAreCutWithAMark) {
    FakeMachine machine;
    const std::u16string long_text(100'000, u'p');
    machine.services.services[0].config->binary_path = u"C:\\" + long_text;
    machine.devices.devices[0].properties[DeviceProperty::FriendlyName] = registry_string_bytes(u"Long" + long_text);
    sweep(machine);
    EXPECT_EQ(err_, "");
    const std::string cut = std::string(kStoredTextBytes - kStoredTextCutMark.size(), 'p') + " [… cut at 64 KiB]";
    EXPECT_EQ(rows("service_info", "binary_path", "name DESC")[0], Row{"C:\\" + cut.substr(3)});
    EXPECT_EQ(rows("device_drivers", "name", "device_id")[0], Row{"Long" + cut.substr(4)});
}

TEST_F(SweepTest, TellsAfterASweepThatStoredRowsOnly) {
    int told = 0;
    const RowsStored tell = [&] { ++told; };
    ::testing::internal::CaptureStdout();
    FakeMachine machine;
    run_sweep(machine.sources, tell);
    fakes::FakeDeviceApi no_devices;
    fakes::FakeServiceControl no_services;
    fakes::FakeTaskScheduler no_tasks;
    fakes::FakeStartupSources no_startup;
    InventorySources empty{no_devices, no_services, no_tasks, no_startup};
    run_sweep(empty, tell);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(told, 1);
}

TEST_F(SweepTest, RowsOfItemsThatAreGoneStayAsTheyWere) {
    FakeMachine machine;
    sweep(machine);
    const std::string first_device_stamp = *timestamps("device_drivers").begin();
    const auto tasks_before = rows("task_info", "path, timestamp");

    machine.devices.devices.pop_back();  // USB\ROOT is unplugged
    machine.tasks.create_fails = true;   // the task collector finds nothing
    sweep(machine);
    EXPECT_EQ(err_, "");
    EXPECT_THAT(out_, ::testing::StartsWith("[Sweep] Completed in "));

    auto devices = rows("device_drivers", "device_id, timestamp");
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1], (Row{"USB\\ROOT", first_device_stamp}));
    EXPECT_EQ(rows("task_info", "path, timestamp"), tasks_before);
}

TEST_F(SweepTest, AFailedCommitIsOneLineAndWritesNoneOfThatList) {
    FakeMachine machine;
    // Every connection of the services pool refuses to commit.
    auto pool = get_pool("service_info");
    ASSERT_TRUE(pool);
    std::vector<PooledConnection> held;
    for (std::uint32_t i = 0; i < (*pool)->max_size(); ++i) {
        auto connection = (*pool)->get();
        ASSERT_TRUE(connection);
        sqlite3_commit_hook(connection->get().handle(), [](void*) { return 1; }, nullptr);
        held.push_back(std::move(*connection));
    }
    held.clear();

    sweep(machine);
    EXPECT_EQ(err_, "save_services error: Failed to commit services transaction\n");
    EXPECT_TRUE(rows("service_info", "name").empty());
    EXPECT_EQ(rows("task_info", "path").size(), 2u);
    EXPECT_EQ(rows("startup_apps", "id").size(), 2u);

    // The error keeps the database's reason beneath the commit text.
    auto connection = (*pool)->get();
    ASSERT_TRUE(connection);
    auto saved = save_services(connection->get(), {ServiceEntry{"A", "A", {}, {}, {}, ServiceState::Running, 1}});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text(), "Failed to commit services transaction");
    ASSERT_TRUE(saved.error().cause);
}

class SweepWithBusyPoolTest : public SweepTest {
protected:
    SweepWithBusyPoolTest() : SweepTest(kestrune::testing::short_pool_timing(50ms)) {}
};

TEST_F(SweepWithBusyPoolTest, ABlockWithoutAConnectionIsSkippedSilently) {
    FakeMachine machine;
    auto pool = get_pool("device_drivers");
    ASSERT_TRUE(pool);
    std::vector<PooledConnection> held;
    for (std::uint32_t i = 0; i < (*pool)->max_size(); ++i) {
        auto connection = (*pool)->get();
        ASSERT_TRUE(connection);
        held.push_back(std::move(*connection));
    }
    sweep(machine);
    held.clear();
    EXPECT_EQ(err_, "");
    EXPECT_THAT(out_, ::testing::StartsWith("[Sweep] Completed in "));
    EXPECT_TRUE(rows("device_drivers", "device_id").empty());
    EXPECT_EQ(rows("service_info", "name").size(), 2u);
}

TEST(SweepCompletedLine, AlwaysFourDecimals) {
    EXPECT_EQ(sweep_completed_line(2500ms), "[Sweep] Completed in 2.5000s");
    EXPECT_EQ(sweep_completed_line(3s), "[Sweep] Completed in 3.0000s");
    EXPECT_EQ(sweep_completed_line(123456us), "[Sweep] Completed in 0.1235s");
}

}  // namespace
}  // namespace kestrune
