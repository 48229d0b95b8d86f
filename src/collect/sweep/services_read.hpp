// The Win32 services of the Service Control Manager, one record per service.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "platform/services.hpp"

namespace kestrune {

// dwCurrentState; any other number is kept as it is ("Other").
enum class ServiceState : std::uint32_t {
    Stopped = 1,
    StartPending = 2,
    StopPending = 3,
    Running = 4,
    ContinuePending = 5,
    PausePending = 6,
    Paused = 7,
};

// dwStartType; any other number is kept as it is ("Other").
enum class ServiceStartType : std::uint32_t {
    BootStart = 0,
    SystemStart = 1,
    AutoStart = 2,
    DemandStart = 3,
    Disabled = 4,
};

// "Running", or "Other(9)" for a number without a name.
std::string service_state_name(ServiceState state);
std::string service_start_type_name(ServiceStartType start_type);

struct ServiceEntry {
    std::string name;
    std::string display_name;
    std::optional<std::string> account;
    std::optional<std::string> binary_path;
    std::optional<ServiceStartType> start_type;  // absent when the configuration was not read
    ServiceState state = ServiceState::Stopped;
    std::uint32_t process_id = 0;
};

// Every Win32 service in the manager's order, with its configuration where
// it can be read.
Result<std::vector<ServiceEntry>> enumerate_services(platform::ServiceControlApi& api);

}  // namespace kestrune
