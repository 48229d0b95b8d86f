// The scheduled-task tree of the snapshot folder's inventory.json, read
// afresh for every task service. There is no COM here to enter or leave.
#include "platform/tasks.hpp"

#include "platform/host/inventory_snapshot.hpp"
#include "platform/host/memory_inventory.hpp"

namespace kestrune::platform {
namespace {

class SnapshotTaskSchedulerApi final : public TaskSchedulerApi {
public:
    bool initialize_com() override { return true; }
    void uninitialize_com() override {}
    Result<std::unique_ptr<TaskService>> create_service() override {
        auto snapshot = host::load_inventory_snapshot();
        if (!snapshot) return fail(snapshot.error());
        return host::make_memory_task_service(
            std::make_shared<const host::TaskFolderRecord>(std::move(snapshot->task_root)));
    }
};

}  // namespace

std::unique_ptr<TaskSchedulerApi> make_task_scheduler_api() { return std::make_unique<SnapshotTaskSchedulerApi>(); }

}  // namespace kestrune::platform
