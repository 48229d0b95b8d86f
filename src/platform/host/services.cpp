// The services of the snapshot folder's inventory.json, read afresh each
// time the manager is opened.
#include "platform/services.hpp"

#include "platform/host/inventory_snapshot.hpp"
#include "platform/host/memory_inventory.hpp"

namespace kestrune::platform {
namespace {

class SnapshotServiceControlApi final : public ServiceControlApi {
public:
    Result<std::unique_ptr<ServiceManager>> open_manager() override {
        auto snapshot = host::load_inventory_snapshot();
        if (!snapshot) return fail(snapshot.error());
        return host::make_memory_service_manager(std::move(snapshot->services));
    }
};

}  // namespace

std::unique_ptr<ServiceControlApi> make_service_control_api() {
    return std::make_unique<SnapshotServiceControlApi>();
}

}  // namespace kestrune::platform
