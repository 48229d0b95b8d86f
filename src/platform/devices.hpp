// The SetupAPI calls of the device sweep, as thin as the calls themselves:
// instance ids come back as UTF-16 units, properties as raw bytes. Buffer
// sizing, NUL trimming and decoding are the caller's business.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "core/result.hpp"

namespace kestrune::platform {

// Registry properties of a device (SPDRP_* codes).
enum class DeviceProperty : std::uint32_t {
    DeviceDesc = 0x0,
    Service = 0x4,
    Class = 0x7,
    Mfg = 0xB,
    FriendlyName = 0xC,
};

// A device information set over the present devices of every setup class;
// destroying the object destroys the set (a failure of that is ignored).
class DeviceInfoSet {
public:
    virtual ~DeviceInfoSet() = default;
    // SetupDiEnumDeviceInfo: makes the member at `index` the current device;
    // false when the call fails (also at the end of the list).
    virtual bool select_device(std::uint32_t index) = 0;
    // SetupDiGetDeviceInstanceIdW for the current device. `required_units`
    // receives the size the call reports, in UTF-16 units.
    virtual bool instance_id(std::span<char16_t> buffer, std::uint32_t& required_units) = 0;
    // SetupDiGetDeviceRegistryPropertyW for the current device. `required_bytes`
    // receives the size the call reports.
    virtual bool registry_property(DeviceProperty property, std::span<std::uint8_t> buffer,
                                   std::uint32_t& required_bytes) = 0;
};

class DeviceApi {
public:
    virtual ~DeviceApi() = default;
    // SetupDiGetClassDevsW with DIGCF_PRESENT | DIGCF_ALLCLASSES. The error
    // text is the system's text for the failure.
    virtual Result<std::unique_ptr<DeviceInfoSet>> open_present_devices() = 0;
};

// The local machine's devices: SetupAPI on Windows, the snapshot folder named
// by KESTRUNE_PLATFORM_FIXTURE elsewhere.
std::unique_ptr<DeviceApi> make_device_api();

}  // namespace kestrune::platform
