/*
 * Lists the present devices by stepping an index through one device set. Selecting an index makes
 * that device the set's current one, and the id and property reads that follow apply to it. Each
 * read calls the system twice, first for the size and then for the data.
 */
#include "collect/sweep/devices_read.hpp"

#include "core/utf16.hpp"

namespace kestrune {
namespace {

using platform::DeviceProperty;

std::string read_instance_id(platform::DeviceInfoSet& set) {
    std::uint32_t required = 0;
    set.instance_id({}, required);  // fails by design: it only reports the size
    std::u16string buffer(required, u'\0');
    if (!set.instance_id(buffer, required)) return "Unknown ID";
    // The second call may rewrite the length, so the view is capped at what the buffer holds.
    std::u16string_view units(buffer.data(), std::min<std::size_t>(required, buffer.size()));
    if (!units.empty() && units.back() == u'\0') units.remove_suffix(1);
    return utf16_to_utf8_lossy(units);
}

}  // namespace

std::u16string device_property_utf16_units(std::span<const std::uint8_t> bytes) { return utf16le_units(bytes); }

std::optional<std::string> get_device_property(platform::DeviceInfoSet& set, DeviceProperty property) {
    std::uint32_t required = 0;
    set.registry_property(property, {}, required);  // only reports the size
    if (required == 0) return std::nullopt;
    std::vector<std::uint8_t> buffer(required, 0);
    if (!set.registry_property(property, buffer, required)) return std::nullopt;
    // The bytes 41 00 00 00 become "A" and a NUL, and the NUL is then dropped. A property holding
    // only a NUL gives an empty text, not an absent one.
    std::string text = utf16_to_utf8_lossy(device_property_utf16_units(buffer));
    if (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

Result<std::vector<DeviceDriver>> read_devices(platform::DeviceApi& api) {
    auto set = api.open_present_devices();
    if (!set) return fail("SetupDiGetClassDevsW failed: " + set.error().text());
    std::vector<DeviceDriver> devices;
    // The first index that cannot be selected ends the list.
    for (std::uint32_t index = 0; (*set)->select_device(index); ++index) {
        DeviceDriver device;
        device.device_id = read_instance_id(**set);
        auto friendly_name = get_device_property(**set, DeviceProperty::FriendlyName);
        auto description = get_device_property(**set, DeviceProperty::DeviceDesc);
        auto manufacturer = get_device_property(**set, DeviceProperty::Mfg);
        auto pnp_class = get_device_property(**set, DeviceProperty::Class);
        auto service = get_device_property(**set, DeviceProperty::Service);
        device.status = "Present";
        device.pnp_class = std::move(pnp_class);
        // Copies its source, and must run before the description is moved out below.
        device.name = friendly_name ? friendly_name : description;
        device.service = std::move(service);
        device.manufacturer = std::move(manufacturer);
        device.description = std::move(description);
        devices.push_back(std::move(device));
    }
    return devices;
}

}  // namespace kestrune
