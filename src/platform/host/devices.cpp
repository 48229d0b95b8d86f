// The devices of the snapshot folder's inventory.json, read afresh for every
// device information set.
#include "platform/devices.hpp"

#include "platform/host/inventory_snapshot.hpp"
#include "platform/host/memory_inventory.hpp"

namespace kestrune::platform {
namespace {

class SnapshotDeviceApi final : public DeviceApi {
public:
    Result<std::unique_ptr<DeviceInfoSet>> open_present_devices() override {
        auto snapshot = host::load_inventory_snapshot();
        if (!snapshot) return fail(snapshot.error());
        return host::make_memory_device_set(std::move(snapshot->devices));
    }
};

}  // namespace

std::unique_ptr<DeviceApi> make_device_api() { return std::make_unique<SnapshotDeviceApi>(); }

}  // namespace kestrune::platform
