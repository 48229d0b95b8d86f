/*
 * Lists the Win32 services and reads their configuration through the service control manager. The
 * API object opens the manager, which lists services in portions and opens single ones by name.
 * The caller supplies the buffers the system fills, and the texts are copied out of them, so
 * results stay valid when a buffer is reused. Each handle is closed by the object that holds it.
 */
#include "platform/services.hpp"

#include <windows.h>
#include <winsvc.h>

#include "platform/os_error.hpp"
#include "platform/win/system_error_line.hpp"

namespace kestrune::platform {
namespace {

std::u16string units_of(const wchar_t* text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text));
}

// Null means the system gave no text, which is kept apart from an empty one.
std::optional<std::u16string> optional_units_of(const wchar_t* text) {
    if (text == nullptr) return std::nullopt;
    return units_of(text);
}

class ScServiceHandle final : public ServiceHandle {
public:
    explicit ScServiceHandle(SC_HANDLE handle) : handle_(handle) {}
    ~ScServiceHandle() override { CloseServiceHandle(handle_); }
    ScServiceHandle(const ScServiceHandle&) = delete;
    ScServiceHandle& operator=(const ScServiceHandle&) = delete;

    bool query_config(std::span<std::byte> buffer, std::uint32_t& bytes_needed,
                      ServiceConfig& config) override {
        auto* data = buffer.empty() ? nullptr : reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
        DWORD needed = 0;
        // With an empty buffer this only asks for the size: it returns false and bytes_needed says
        // how many bytes to bring. config is left as it was on each failure.
        BOOL ok = QueryServiceConfigW(handle_, data, static_cast<DWORD>(buffer.size()), &needed);
        bytes_needed = needed;
        if (!ok || data == nullptr) return false;
        config.start_type = data->dwStartType;
        // These pointers lead into the caller's buffer, hence the copies.
        config.start_name = optional_units_of(data->lpServiceStartName);
        config.binary_path = optional_units_of(data->lpBinaryPathName);
        return true;
    }

private:
    SC_HANDLE handle_;
};

class ScManager final : public ServiceManager {
public:
    explicit ScManager(SC_HANDLE handle) : handle_(handle) {}
    ~ScManager() override { CloseServiceHandle(handle_); }
    ScManager(const ScManager&) = delete;
    ScManager& operator=(const ScManager&) = delete;

    // Pass resume_handle as 0 for the first call and hand the updated value back for the next one.
    // The buffer must be aligned for the structures that are read from it.
    ServiceEnumCall enum_services(std::span<std::byte> buffer, std::uint32_t& resume_handle) override {
        ServiceEnumCall call;
        DWORD needed = 0;
        DWORD returned = 0;
        DWORD resume = resume_handle;
        // No group name: every Win32 service, whether or not it belongs to
        // a load-order group.
        BOOL ok = EnumServicesStatusExW(handle_, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL,
                                        reinterpret_cast<LPBYTE>(buffer.data()),
                                        static_cast<DWORD>(buffer.size()), &needed, &returned, &resume,
                                        nullptr);
        // Read at once, before another system call can replace the last error.
        call.error = ok ? 0 : failed_call_code(GetLastError());
        call.bytes_needed = needed;
        resume_handle = resume;
        // ERROR_MORE_DATA is a partial success: the services that fitted are returned along with
        // the error, and resume_handle marks where to go on. After other errors the list stays
        // empty.
        if (ok || call.error == ERROR_MORE_DATA) {
            const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
            call.entries.reserve(returned);
            for (DWORD i = 0; i < returned; ++i) {
                call.entries.push_back({units_of(entries[i].lpServiceName), units_of(entries[i].lpDisplayName),
                                        entries[i].ServiceStatusProcess.dwCurrentState,
                                        entries[i].ServiceStatusProcess.dwProcessId});
            }
        }
        return call;
    }

    std::unique_ptr<ServiceHandle> open_service(std::u16string_view name) override {
        std::u16string terminated(name);
        SC_HANDLE service =
            OpenServiceW(handle_, reinterpret_cast<const wchar_t*>(terminated.c_str()), SERVICE_QUERY_CONFIG);
        // Null covers a service that does not exist as well as one this user may not query.
        if (service == nullptr) return nullptr;
        return std::make_unique<ScServiceHandle>(service);
    }

private:
    SC_HANDLE handle_;
};

class ScServiceControlApi final : public ServiceControlApi {
public:
    Result<std::unique_ptr<ServiceManager>> open_manager() override {
        // Asks only for the rights to connect and to list, which an ordinary user normally has;
        // wider access would need elevation.
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);
        if (manager == nullptr) return fail(win::system_error_line(GetLastError()));
        return std::make_unique<ScManager>(manager);
    }
};

}  // namespace

std::unique_ptr<ServiceControlApi> make_service_control_api() {
    return std::make_unique<ScServiceControlApi>();
}

}  // namespace kestrune::platform
