// The platform's inventory objects served from an InventorySnapshot held in
// memory, sized and failing as the system's calls do: a buffer that is too
// small fails and reports the size needed, an enumeration reports "more
// data" with the bytes the rest needs.
#pragma once

#include <memory>

#include "platform/devices.hpp"
#include "platform/host/inventory_snapshot.hpp"
#include "platform/services.hpp"
#include "platform/startup_sources.hpp"
#include "platform/tasks.hpp"

namespace kestrune::platform::host {

std::unique_ptr<DeviceInfoSet> make_memory_device_set(std::vector<DeviceRecord> devices);

std::unique_ptr<ServiceManager> make_memory_service_manager(std::vector<ServiceRecord> services);

// The bytes an ENUM_SERVICE_STATUS_PROCESSW entry with its two strings takes.
std::uint32_t service_entry_bytes(const ServiceRecord& service);

std::unique_ptr<TaskService> make_memory_task_service(std::shared_ptr<const TaskFolderRecord> root);

std::unique_ptr<RegistryKey> make_memory_registry_key(std::vector<RegistryValueRecord> values);

}  // namespace kestrune::platform::host
