/*
 * Lists the devices present on this computer through the SetupDi calls. The API object opens a
 * device set, and the set object then owns the handle until it is destroyed. A caller steps an
 * index from 0 until selection fails. The reads of the instance ID and of registry properties
 * apply to the device selected last, so selection has to come first.
 */
#include "platform/devices.hpp"

#include <windows.h>
#include <setupapi.h>

#include "platform/win/system_error_line.hpp"

namespace kestrune::platform {
namespace {

class SetupDiDeviceInfoSet final : public DeviceInfoSet {
public:
    explicit SetupDiDeviceInfoSet(HDEVINFO set) : set_(set) {}
    ~SetupDiDeviceInfoSet() override { SetupDiDestroyDeviceInfoList(set_); }
    SetupDiDeviceInfoSet(const SetupDiDeviceInfoSet&) = delete;
    SetupDiDeviceInfoSet& operator=(const SetupDiDeviceInfoSet&) = delete;

    bool select_device(std::uint32_t index) override {
        // The system rejects the structure unless cbSize is set. An index past the last device
        // gives false, as does any other failure.
        current_ = SP_DEVINFO_DATA{};
        current_.cbSize = sizeof(SP_DEVINFO_DATA);
        return SetupDiEnumDeviceInfo(set_, index, &current_) != FALSE;
    }

    bool instance_id(std::span<char16_t> buffer, std::uint32_t& required_units) override {
        DWORD required = 0;
        // An empty buffer becomes a null pointer with size 0, which only asks for the size. That
        // call returns false with required_units filled in, counted in characters including the
        // terminating zero.
        BOOL ok = SetupDiGetDeviceInstanceIdW(set_, &current_,
                                              buffer.empty() ? nullptr : reinterpret_cast<PWSTR>(buffer.data()),
                                              static_cast<DWORD>(buffer.size()), &required);
        required_units = required;
        return ok != FALSE;
    }

    bool registry_property(DeviceProperty property, std::span<std::uint8_t> buffer,
                           std::uint32_t& required_bytes) override {
        DWORD data_type = 0;
        DWORD required = 0;
        // Sizes are in bytes here, even for text properties.
        BOOL ok = SetupDiGetDeviceRegistryPropertyW(set_, &current_, static_cast<DWORD>(property), &data_type,
                                                    buffer.empty() ? nullptr : buffer.data(),
                                                    static_cast<DWORD>(buffer.size()), &required);
        required_bytes = required;
        return ok != FALSE;
    }

private:
    HDEVINFO set_;
    SP_DEVINFO_DATA current_{};
};

class SetupDiDeviceApi final : public DeviceApi {
public:
    Result<std::unique_ptr<DeviceInfoSet>> open_present_devices() override {
        HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
        if (set == INVALID_HANDLE_VALUE || set == nullptr) return fail(win::system_error_line(GetLastError()));
        return std::make_unique<SetupDiDeviceInfoSet>(set);
    }
};

}  // namespace

std::unique_ptr<DeviceApi> make_device_api() { return std::make_unique<SetupDiDeviceApi>(); }

}  // namespace kestrune::platform
