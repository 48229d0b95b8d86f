// The present devices of every setup class, one record per device.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "platform/devices.hpp"

namespace kestrune {

struct DeviceDriver {
    std::string device_id;  // "Unknown ID" when the instance id cannot be read
    std::optional<std::string> status;
    std::optional<std::string> pnp_class;
    std::optional<std::string> name;
    std::optional<std::string> service;
    std::optional<std::string> manufacturer;
    std::optional<std::string> description;
};

// Property bytes paired into UTF-16 units, first byte low; an odd last byte
// is dropped.
std::u16string device_property_utf16_units(std::span<const std::uint8_t> bytes);

// A registry property of the set's current device as text, without one
// trailing NUL; absent when the device has none or it cannot be read.
std::optional<std::string> get_device_property(platform::DeviceInfoSet& set, platform::DeviceProperty property);

// Every present device in enumeration order. Fails only when the device
// information set cannot be created.
Result<std::vector<DeviceDriver>> read_devices(platform::DeviceApi& api);

}  // namespace kestrune
