#include "collect/sweep/services_read.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/utf16.hpp"
#include "fakes/inventory_fakes.hpp"

namespace kestrune {

void PrintTo(ServiceState state, std::ostream* os) { *os << service_state_name(state); }
void PrintTo(ServiceStartType start_type, std::ostream* os) { *os << service_start_type_name(start_type); }

namespace {

using platform::ServiceConfig;
using platform::host::ServiceRecord;

ServiceRecord service(std::u16string name, std::uint32_t state = 4, std::uint32_t pid = 0,
                      std::optional<ServiceConfig> config = ServiceConfig{2, u"LocalSystem", u"C:\\svc.exe"}) {
    ServiceRecord record;
    record.name = name;
    record.display_name = u"Display " + name;
    record.current_state = state;
    record.process_id = pid;
    record.config = std::move(config);
    return record;
}

std::vector<std::string> names_of(const std::vector<ServiceEntry>& services) {
    std::vector<std::string> names;
    for (const auto& s : services) names.push_back(s.name);
    return names;
}

TEST(ServicesRead, ListsEveryWin32ServiceWhateverItsGroupButNoDrivers) {
    fakes::FakeServiceControl control;
    ServiceRecord grouped = service(u"Netlogon");
    grouped.group = u"RemoteValidation";
    ServiceRecord shared = service(u"Dnscache");
    shared.service_type = platform::host::kServiceShareProcess;
    ServiceRecord driver = service(u"disk");
    driver.service_type = platform::host::kServiceKernelDriver;
    ServiceRecord fs_driver = service(u"Ntfs");
    fs_driver.service_type = platform::host::kServiceFileSystemDriver;
    control.services = {service(u"Spooler"), grouped, driver, shared, fs_driver};

    auto services = enumerate_services(control);
    ASSERT_TRUE(services) << services.error().text();
    EXPECT_THAT(names_of(*services), testing::ElementsAre("Spooler", "Netlogon", "Dnscache"));
}

TEST(ServicesRead, StatesAndStartTypesKeepTheirNumbers) {
    fakes::FakeServiceControl control;
    control.services = {service(u"Running", 4, 812, ServiceConfig{2, u"LocalSystem", u"C:\\a.exe"}),
                        service(u"Stopped", 1, 0, ServiceConfig{4, std::nullopt, u"C:\\b.exe"}),
                        service(u"Odd", 9, 0, ServiceConfig{7, u"NT AUTHORITY\\LocalService", std::nullopt})};
    auto services = enumerate_services(control);
    ASSERT_TRUE(services);
    ASSERT_EQ(services->size(), 3u);

    const ServiceEntry& running = (*services)[0];
    EXPECT_EQ(running.display_name, "Display Running");
    EXPECT_EQ(running.state, ServiceState::Running);
    EXPECT_EQ(running.process_id, 812u);
    EXPECT_EQ(running.start_type, ServiceStartType::AutoStart);
    EXPECT_EQ(running.account, "LocalSystem");
    EXPECT_EQ(running.binary_path, "C:\\a.exe");

    const ServiceEntry& stopped = (*services)[1];
    EXPECT_EQ(stopped.state, ServiceState::Stopped);
    EXPECT_EQ(stopped.process_id, 0u);
    EXPECT_EQ(stopped.start_type, ServiceStartType::Disabled);
    EXPECT_FALSE(stopped.account);  // a null account pointer

    const ServiceEntry& odd = (*services)[2];
    EXPECT_EQ(static_cast<std::uint32_t>(odd.state), 9u);
    EXPECT_EQ(service_state_name(odd.state), "Other(9)");
    EXPECT_EQ(service_start_type_name(*odd.start_type), "Other(7)");
    EXPECT_FALSE(odd.binary_path);
}

TEST(ServicesRead, AServiceWhoseConfigurationCannotBeReadKeepsItsNamesAndState) {
    fakes::FakeServiceControl control;
    control.services = {service(u"Denied", 4, 99, std::nullopt), service(u"QueryFails", 1)};
    control.config_query_fails = {u"QueryFails"};
    auto services = enumerate_services(control);
    ASSERT_TRUE(services);
    for (const ServiceEntry& s : *services) {
        SCOPED_TRACE(s.name);
        EXPECT_FALSE(s.start_type);
        EXPECT_FALSE(s.account);
        EXPECT_FALSE(s.binary_path);
    }
    EXPECT_EQ((*services)[0].process_id, 99u);
}

TEST(ServicesRead, MoreDataContinuesFromTheResumeHandle) {
    fakes::FakeServiceControl control;
    for (int i = 0; i < 400; ++i) {
        ServiceRecord s = service(u"svc" + utf8_to_utf16(std::to_string(i)));
        s.display_name = std::u16string(100, u'x') + s.name;  // about 260 bytes an entry
        control.services.push_back(s);
    }
    auto services = enumerate_services(control);
    ASSERT_TRUE(services) << services.error().text();
    ASSERT_EQ(services->size(), 400u);
    EXPECT_GE(control.enum_buffer_sizes.size(), 2u);
    for (int i = 0; i < 400; ++i) {
        EXPECT_EQ((*services)[i].name, "svc" + std::to_string(i));
        EXPECT_EQ((*services)[i].display_name, std::string(100, 'x') + "svc" + std::to_string(i));
    }
}

TEST(ServicesRead, ABufferTooSmallForOneEntryGrowsToTheBytesNeeded) {
    fakes::FakeServiceControl control;
    ServiceRecord huge = service(u"Huge");
    huge.display_name = std::u16string(40000, u'd');  // 80 KB: more than the first buffer
    control.services = {service(u"Small"), huge};
    auto services = enumerate_services(control);
    ASSERT_TRUE(services) << services.error().text();
    EXPECT_THAT(names_of(*services), testing::ElementsAre("Small", "Huge"));
    ASSERT_EQ(control.enum_buffer_sizes.size(), 2u);
    EXPECT_EQ(control.enum_buffer_sizes[0], 65536u);
    EXPECT_EQ(control.enum_buffer_sizes[1], platform::host::service_entry_bytes(huge));
}

TEST(ServicesRead, Failures) {
    {
        fakes::FakeServiceControl control;
        control.open_error = "Access is denied. (0x80070005)";
        auto services = enumerate_services(control);
        ASSERT_FALSE(services);
        EXPECT_EQ(services.error().text(), "Failed to open SC Manager: Access is denied. (0x80070005)");
    }
    {
        fakes::FakeServiceControl control;
        control.services = {service(u"A")};
        control.enum_error = 5;
        auto services = enumerate_services(control);
        ASSERT_FALSE(services);
        EXPECT_EQ(services.error().text(), "Failed to enumerate services");
    }
    {
        // "More data" that never moves on ends the enumeration instead of looping.
        fakes::FakeServiceControl control;
        control.services = {service(u"A")};
        control.stall = true;
        auto services = enumerate_services(control);
        ASSERT_FALSE(services);
        EXPECT_EQ(services.error().text(), "Failed to enumerate services");
        EXPECT_EQ(control.enum_buffer_sizes.size(), 1u);
    }
}

}  // namespace
}  // namespace kestrune
