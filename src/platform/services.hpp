// The Service Control Manager calls of the service sweep, as thin as the
// calls: names come back as UTF-16 units, states and types as numbers. The
// caller owns the buffers and decides how to size them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "platform/win32_errors.hpp"

namespace kestrune::platform {

// One ENUM_SERVICE_STATUS_PROCESSW entry, copied out of the buffer.
struct ServiceStatusEntry {
    std::u16string name;
    std::u16string display_name;
    std::uint32_t current_state = 0;
    std::uint32_t process_id = 0;
};

// One EnumServicesStatusExW call: `error` is 0 on success, else the Win32
// error code (kWin32ErrorMoreData when entries remain).
struct ServiceEnumCall {
    std::uint32_t error = 0;
    std::uint32_t bytes_needed = 0;
    std::vector<ServiceStatusEntry> entries;
};

// The fields of a QUERY_SERVICE_CONFIGW the sweep reads; null pointers are
// absent strings.
struct ServiceConfig {
    std::uint32_t start_type = 0;
    std::optional<std::u16string> start_name;
    std::optional<std::u16string> binary_path;
};

// An open service; closed by the destructor (a failed close is ignored).
class ServiceHandle {
public:
    virtual ~ServiceHandle() = default;
    // QueryServiceConfigW into `buffer` (which may be empty). `bytes_needed`
    // receives the size the call reports; on success `config` is filled.
    virtual bool query_config(std::span<std::byte> buffer, std::uint32_t& bytes_needed,
                              ServiceConfig& config) = 0;
};

// An open Service Control Manager; closed by the destructor.
class ServiceManager {
public:
    virtual ~ServiceManager() = default;
    // EnumServicesStatusExW over the Win32 services (own and shared process)
    // in every state, with no load-order group filter, into `buffer`,
    // continuing from `resume_handle`.
    virtual ServiceEnumCall enum_services(std::span<std::byte> buffer,
                                          std::uint32_t& resume_handle) = 0;
    // OpenServiceW with SERVICE_QUERY_CONFIG; null when it fails.
    virtual std::unique_ptr<ServiceHandle> open_service(std::u16string_view name) = 0;
};

class ServiceControlApi {
public:
    virtual ~ServiceControlApi() = default;
    // OpenSCManagerW on the local machine's active database with
    // SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE. The error text is
    // the system's text for the failure.
    virtual Result<std::unique_ptr<ServiceManager>> open_manager() = 0;
};

// The local machine's services: the Service Control Manager on Windows, the
// snapshot folder named by KESTRUNE_PLATFORM_FIXTURE elsewhere.
std::unique_ptr<ServiceControlApi> make_service_control_api();

}  // namespace kestrune::platform
