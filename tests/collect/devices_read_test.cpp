/*
 * Checks how read_devices turns the records of a device API into DeviceDriver entries, using a
 * fake whose devices and failures each test sets. Property bytes are decoded from UTF-16 to UTF-8,
 * absent properties stay empty, and devices that are not present are skipped. A set that cannot be
 * opened is an error, whereas a failure during enumeration just ends the list.
 */
#include "collect/sweep/devices_read.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/inventory_fakes.hpp"

namespace kestrune {
namespace {

using platform::DeviceProperty;
using platform::host::DeviceRecord;

using platform::host::registry_string_bytes;

// Builds a present device, which is what the final `true` stands for; a record with `false` there
// is left out of the result.
DeviceRecord device(std::u16string id, std::map<DeviceProperty, std::vector<std::uint8_t>> properties = {}) {
    return DeviceRecord{std::move(id), std::move(properties), true};
}

TEST(DevicesRead, NameFallsBackFromFriendlyNameToDescription) {
    fakes::FakeDeviceApi api;
    api.devices = {
        device(u"USB\\A", {{DeviceProperty::FriendlyName, registry_string_bytes(u"Webcam")},
                           {DeviceProperty::DeviceDesc, registry_string_bytes(u"USB Video Device")},
                           {DeviceProperty::Class, registry_string_bytes(u"Camera")},
                           {DeviceProperty::Mfg, registry_string_bytes(u"Contoso")},
                           {DeviceProperty::Service, registry_string_bytes(u"usbvideo")}}),
        device(u"USB\\B", {{DeviceProperty::DeviceDesc, registry_string_bytes(u"USB Root Hub")}}),
        device(u"USB\\C"),
    };
    auto devices = read_devices(api);
    ASSERT_TRUE(devices) << devices.error().text();
    ASSERT_EQ(devices->size(), 3u);

    const DeviceDriver& full = (*devices)[0];
    EXPECT_EQ(full.device_id, "USB\\A");
    EXPECT_EQ(full.status, "Present");
    EXPECT_EQ(full.name, "Webcam");
    EXPECT_EQ(full.description, "USB Video Device");
    EXPECT_EQ(full.pnp_class, "Camera");
    EXPECT_EQ(full.manufacturer, "Contoso");
    EXPECT_EQ(full.service, "usbvideo");

    // With no friendly name, the description fills both fields. The bare device below has neither,
    // so its name stays empty and gets no placeholder.
    EXPECT_EQ((*devices)[1].name, "USB Root Hub");
    EXPECT_EQ((*devices)[1].description, "USB Root Hub");

    const DeviceDriver& bare = (*devices)[2];
    EXPECT_EQ(bare.status, "Present");
    EXPECT_FALSE(bare.name);
    EXPECT_FALSE(bare.description);
    EXPECT_FALSE(bare.pnp_class);
}

TEST(DevicesRead, UnreadableInstanceIdsAllBecomeUnknownId) {
    fakes::FakeDeviceApi api;
    // A missing id does not drop the device, and the two placeholders are not merged, so
    // `device_id` is not unique in the result.
    api.devices = {device(u"PCI\\X"), DeviceRecord{std::nullopt, {}, true}, DeviceRecord{std::nullopt, {}, true}};
    auto devices = read_devices(api);
    ASSERT_TRUE(devices);
    std::vector<std::string> ids;
    for (const auto& d : *devices) ids.push_back(d.device_id);
    EXPECT_THAT(ids, testing::ElementsAre("PCI\\X", "Unknown ID", "Unknown ID"));
}

TEST(DevicesRead, PropertyBytesAreReadAsTheyCome) {
    std::vector<std::uint8_t> odd = registry_string_bytes(u"Disk");
    // One byte of the terminator goes and the other is overwritten, which leaves an odd number of
    // bytes. The text before them must still decode to "Disk".
    odd.pop_back();
    odd.back() = '!';  // no terminator: a stray last byte
    // The length is passed because a string built from the bare literal would end at the first NUL
    // and lose the part under test.
    std::vector<std::uint8_t> inner_nul = registry_string_bytes(std::u16string(u"a\0b", 3));
    std::vector<std::uint8_t> two_nuls = registry_string_bytes(std::u16string(u"c\0", 2));
    std::vector<std::uint8_t> lone_surrogate = registry_string_bytes(std::u16string(1, char16_t{0xD800}) + u"x");
    fakes::FakeDeviceApi api;
    api.devices = {device(u"D", {{DeviceProperty::Mfg, odd},
                                 {DeviceProperty::DeviceDesc, inner_nul},
                                 {DeviceProperty::Class, two_nuls},
                                 {DeviceProperty::Service, lone_surrogate}})};
    auto devices = read_devices(api);
    ASSERT_TRUE(devices);
    const DeviceDriver& d = devices->at(0);
    EXPECT_EQ(d.manufacturer, "Disk");
    EXPECT_EQ(d.description, std::string("a\0b", 3));
    EXPECT_EQ(d.pnp_class, std::string("c\0", 2));  // only one trailing NUL goes
    // These three bytes are U+FFFD in UTF-8: the unpaired surrogate is replaced and the "x" after
    // it survives.
    EXPECT_EQ(d.service, "\xEF\xBF\xBDx");
}

TEST(DevicesRead, EnumerationEndsAtTheFirstFailureWithoutAnError) {
    fakes::FakeDeviceApi api;
    api.devices = {device(u"A"), device(u"B"), device(u"C")};
    // The index counts from zero: A and B are read, the call for index 2 fails, and the two
    // devices are returned as a success. Failing at index 0 likewise gives an empty list and no
    // error.
    api.enum_fails_at = 2;
    auto some = read_devices(api);
    ASSERT_TRUE(some);
    EXPECT_EQ(some->size(), 2u);

    api.enum_fails_at = 0;
    auto none = read_devices(api);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(DevicesRead, DisconnectedDevicesAreNotListed) {
    fakes::FakeDeviceApi api;
    api.devices = {device(u"A"), DeviceRecord{u"GONE", {}, false}, device(u"B")};
    auto devices = read_devices(api);
    ASSERT_TRUE(devices);
    // The absent device sits between two present ones, so this also shows that the enumeration
    // goes on past it.
    ASSERT_EQ(devices->size(), 2u);
    EXPECT_EQ((*devices)[1].device_id, "B");
}

TEST(DevicesRead, AnUnopenableSetIsTheOnlyError) {
    fakes::FakeDeviceApi api;
    api.open_error = "Access is denied. (0x80070005)";
    auto devices = read_devices(api);
    ASSERT_FALSE(devices);
    // The error names the failing call and then carries the system's text unchanged.
    EXPECT_EQ(devices.error().text(), "SetupDiGetClassDevsW failed: Access is denied. (0x80070005)");
}

}  // namespace
}  // namespace kestrune
