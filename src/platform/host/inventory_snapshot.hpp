// A machine's inventory as the snapshot folder describes it: devices,
// services, the scheduled-task tree and the Run keys, held in the forms the
// operating system hands them back in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "platform/devices.hpp"
#include "platform/services.hpp"

namespace kestrune::platform::host {

struct DeviceRecord {
    std::optional<std::u16string> instance_id;  // nullopt: the id cannot be read
    std::map<DeviceProperty, std::vector<std::uint8_t>> properties;  // raw registry bytes
    bool present = true;
};

inline constexpr std::uint32_t kServiceKernelDriver = 0x1;
inline constexpr std::uint32_t kServiceFileSystemDriver = 0x2;
inline constexpr std::uint32_t kServiceOwnProcess = 0x10;
inline constexpr std::uint32_t kServiceShareProcess = 0x20;

struct ServiceRecord {
    std::u16string name;
    std::u16string display_name;
    std::uint32_t service_type = kServiceOwnProcess;
    std::u16string group;  // load-order group; empty for none
    std::uint32_t current_state = 1;
    std::uint32_t process_id = 0;
    std::optional<ServiceConfig> config;  // nullopt: the service cannot be opened
};

struct TaskRecord {
    std::u16string name;
    std::int32_t state = 0;
    bool enabled = true;
    bool hidden = false;
    double last_run_time = 0;
    double next_run_time = 0;
};

struct TaskFolderRecord {
    std::u16string name;
    bool readable = true;
    std::vector<TaskRecord> tasks;
    std::vector<TaskFolderRecord> folders;
};

struct RegistryValueRecord {
    std::u16string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

struct InventorySnapshot {
    std::vector<DeviceRecord> devices;
    std::vector<ServiceRecord> services;
    TaskFolderRecord task_root;
    std::optional<std::vector<RegistryValueRecord>> run_current_user;   // nullopt: no key
    std::optional<std::vector<RegistryValueRecord>> run_local_machine;  // nullopt: no key
};

// A string as the registry returns it: UTF-16LE with its terminating NUL.
std::vector<std::uint8_t> registry_string_bytes(std::u16string_view text);

// The snapshot folder named by KESTRUNE_PLATFORM_FIXTURE; nullopt when unset.
std::optional<std::filesystem::path> snapshot_folder();

// Reads inventory.json of the snapshot folder; an unset variable or a
// missing file is an empty machine. A file that is not a valid inventory
// fails with a text naming the file and the offending member.
Result<InventorySnapshot> load_inventory_snapshot();

Result<InventorySnapshot> parse_inventory(std::string_view json_text);

}  // namespace kestrune::platform::host
