/*
 * Serves inventory records through the platform's abstract interfaces, so that callers go through
 * the same steps of sizing buffers, resuming and indexing as with the system's own calls. The make
 * functions at the end wrap the records in these classes. Devices, services and registry values
 * are moved into the object that serves them. The task tree is shared instead: the service, its
 * folders and their collections hold the same root pointer and refer to records inside it,
 * building paths as they descend.
 */
#include "platform/host/memory_inventory.hpp"

#include <algorithm>
#include <cstring>

namespace kestrune::platform::host {
namespace {

constexpr std::uint32_t kEnumEntryBytes = 56;    // ENUM_SERVICE_STATUS_PROCESSW on 64-bit
constexpr std::uint32_t kServiceConfigBytes = 64;  // QUERY_SERVICE_CONFIGW on 64-bit

std::uint32_t string_bytes(const std::u16string& text) {
    return static_cast<std::uint32_t>((text.size() + 1) * sizeof(char16_t));
}

class MemoryDeviceSet final : public DeviceInfoSet {
public:
    // Devices that are not present are dropped here, so the indexes select_device takes count only
    // the present ones.
    explicit MemoryDeviceSet(std::vector<DeviceRecord> devices) {
        for (auto& device : devices)
            if (device.present) devices_.push_back(std::move(device));
    }

    // Chooses the device that the other two calls read; both fail until a selection has succeeded.
    // An index past the end leaves the earlier selection in place.
    bool select_device(std::uint32_t index) override {
        if (index >= devices_.size()) return false;
        current_ = &devices_[index];
        return true;
    }

    // required_units includes the terminator, so an id of 10 units needs 11. It is left untouched
    // when no device is selected or the id is unreadable, so a caller must set it beforehand to
    // tell that from a short buffer.
    bool instance_id(std::span<char16_t> buffer, std::uint32_t& required_units) override {
        if (current_ == nullptr || !current_->instance_id) return false;
        const std::u16string& id = *current_->instance_id;
        required_units = static_cast<std::uint32_t>(id.size() + 1);
        if (buffer.size() < required_units) return false;
        std::copy(id.begin(), id.end(), buffer.begin());
        buffer[id.size()] = u'\0';
        return true;
    }

    bool registry_property(DeviceProperty property, std::span<std::uint8_t> buffer,
                           std::uint32_t& required_bytes) override {
        // Zeroed first so that failures differ: 0 means no device or no such property, anything
        // else is the size to retry with.
        required_bytes = 0;
        if (current_ == nullptr) return false;
        auto it = current_->properties.find(property);
        if (it == current_->properties.end()) return false;
        required_bytes = static_cast<std::uint32_t>(it->second.size());
        if (buffer.size() < it->second.size()) return false;
        std::copy(it->second.begin(), it->second.end(), buffer.begin());
        return true;
    }

private:
    std::vector<DeviceRecord> devices_;
    const DeviceRecord* current_ = nullptr;
};

class MemoryServiceHandle final : public ServiceHandle {
public:
    explicit MemoryServiceHandle(ServiceConfig config) : config_(std::move(config)) {}

    // The buffer is only measured, never written; the settings go out through config. A missing
    // account or path still counts 2 bytes for its terminator, so the least size is 64 + 2 + 2 =
    // 68.
    bool query_config(std::span<std::byte> buffer, std::uint32_t& bytes_needed, ServiceConfig& config) override {
        bytes_needed = kServiceConfigBytes + string_bytes(config_.start_name.value_or(u"")) +
                       string_bytes(config_.binary_path.value_or(u""));
        if (buffer.size() < bytes_needed) return false;
        config = config_;
        return true;
    }

private:
    ServiceConfig config_;
};

class MemoryServiceManager final : public ServiceManager {
public:
    // The mask is 0x10 | 0x20 = 0x30, so driver records (0x1 and 0x2) are dropped, and neither
    // enum_services nor open_service finds them.
    explicit MemoryServiceManager(std::vector<ServiceRecord> services) {
        for (auto& service : services)
            if (service.service_type & (kServiceOwnProcess | kServiceShareProcess))
                services_.push_back(std::move(service));
    }

    // resume_handle is the index of the next service, 0 to start, and only whole entries are
    // returned. With three services of 100 bytes each and a 250-byte buffer, the first call
    // returns two, sets the handle to 2 and reports 100 bytes needed; the second returns the last
    // and resets the handle to 0. An empty buffer returns no entries and reports the size of them
    // all.
    ServiceEnumCall enum_services(std::span<std::byte> buffer, std::uint32_t& resume_handle) override {
        ServiceEnumCall call;
        std::size_t used = 0;
        std::size_t index = resume_handle;
        for (; index < services_.size(); ++index) {
            const std::uint32_t bytes = service_entry_bytes(services_[index]);
            if (used + bytes > buffer.size()) break;
            used += bytes;
            const ServiceRecord& s = services_[index];
            call.entries.push_back({s.name, s.display_name, s.current_state, s.process_id});
        }
        resume_handle = static_cast<std::uint32_t>(index);
        if (index < services_.size()) {
            call.error = kWin32ErrorMoreData;
            for (std::size_t rest = index; rest < services_.size(); ++rest)
                call.bytes_needed += service_entry_bytes(services_[rest]);
        } else {
            resume_handle = 0;
        }
        return call;
    }

    // Null stands both for an unknown name and for a service whose config is nullopt. Names are
    // compared exactly, case included.
    std::unique_ptr<ServiceHandle> open_service(std::u16string_view name) override {
        for (const auto& service : services_)
            if (service.name == name)
                return service.config ? std::make_unique<MemoryServiceHandle>(*service.config) : nullptr;
        return nullptr;
    }

private:
    std::vector<ServiceRecord> services_;
};

class MemoryRegisteredTask final : public RegisteredTask {
public:
    // Refers to a record inside the task tree without sharing its ownership, so the task is valid
    // only while something else, such as its collection, holds the root.
    MemoryRegisteredTask(const TaskRecord& task, std::u16string path) : task_(task), path_(std::move(path)) {}

    std::optional<std::u16string> name() override { return task_.name; }
    std::optional<std::u16string> path() override { return path_; }
    // A disabled task reports 1, whatever state its record holds.
    std::optional<std::int32_t> state() override { return task_.enabled ? task_.state : 1; }
    std::optional<std::int16_t> enabled() override { return static_cast<std::int16_t>(task_.enabled ? -1 : 0); }
    std::optional<double> last_run_time() override { return task_.last_run_time; }
    std::optional<double> next_run_time() override { return task_.next_run_time; }

private:
    const TaskRecord& task_;
    std::u16string path_;
};

// The root path already ends in a backslash, so none is added: "\" and "A" give "\A", then "\A"
// and "B" give "\A\B".
std::u16string child_path(const std::u16string& folder_path, const std::u16string& name) {
    return folder_path == u"\\" ? folder_path + name : folder_path + u"\\" + name;
}

class MemoryTaskCollection final : public RegisteredTaskCollection {
public:
    MemoryTaskCollection(std::shared_ptr<const TaskFolderRecord> root, const TaskFolderRecord& folder,
                         std::u16string path)
        : root_(std::move(root)), path_(std::move(path)) {
        // Hidden tasks are left out, so count and item cover just the visible ones. The stored
        // pointers stay valid because root_ keeps the tree alive.
        for (const auto& task : folder.tasks)
            if (!task.hidden) tasks_.push_back(&task);
    }

    std::optional<std::int32_t> count() override { return static_cast<std::int32_t>(tasks_.size()); }
    std::unique_ptr<RegisteredTask> item(std::int32_t index) override {
        // Indexes run from 1 to count: item(1) is tasks_[0], and 0 gives null. Testing for less
        // than 1 first keeps negative values out of the unsigned cast.
        if (index < 1 || static_cast<std::size_t>(index) > tasks_.size()) return nullptr;
        const TaskRecord& task = *tasks_[index - 1];
        return std::make_unique<MemoryRegisteredTask>(task, child_path(path_, task.name));
    }

private:
    std::shared_ptr<const TaskFolderRecord> root_;  // keeps the tree alive
    std::u16string path_;
    std::vector<const TaskRecord*> tasks_;
};

class MemoryTaskFolder final : public TaskFolder {
public:
    MemoryTaskFolder(std::shared_ptr<const TaskFolderRecord> root, const TaskFolderRecord& folder, std::u16string path)
        : root_(std::move(root)), folder_(folder), path_(std::move(path)) {}

    Result<std::unique_ptr<RegisteredTaskCollection>> tasks() override {
        if (!folder_.readable) return fail("Access is denied. (0x80070005)");
        return std::make_unique<MemoryTaskCollection>(root_, folder_, path_);
    }
    Result<std::unique_ptr<TaskFolderCollection>> folders() override;

private:
    std::shared_ptr<const TaskFolderRecord> root_;
    const TaskFolderRecord& folder_;
    std::u16string path_;
};

class MemoryFolderCollection final : public TaskFolderCollection {
public:
    MemoryFolderCollection(std::shared_ptr<const TaskFolderRecord> root, const TaskFolderRecord& folder,
                           std::u16string path)
        : root_(std::move(root)), folder_(folder), path_(std::move(path)) {}

    std::optional<std::int32_t> count() override { return static_cast<std::int32_t>(folder_.folders.size()); }
    std::unique_ptr<TaskFolder> item(std::int32_t index) override {
        if (index < 1 || static_cast<std::size_t>(index) > folder_.folders.size()) return nullptr;
        const TaskFolderRecord& sub = folder_.folders[index - 1];
        return std::make_unique<MemoryTaskFolder>(root_, sub, child_path(path_, sub.name));
    }

private:
    std::shared_ptr<const TaskFolderRecord> root_;
    const TaskFolderRecord& folder_;
    std::u16string path_;
};

// Defined here because make_unique needs the complete MemoryFolderCollection. An unreadable folder
// is still listed by its parent; the failure comes only when its contents are asked for.
Result<std::unique_ptr<TaskFolderCollection>> MemoryTaskFolder::folders() {
    if (!folder_.readable) return fail("Access is denied. (0x80070005)");
    return std::make_unique<MemoryFolderCollection>(root_, folder_, path_);
}

class MemoryTaskService final : public TaskService {
public:
    explicit MemoryTaskService(std::shared_ptr<const TaskFolderRecord> root) : root_(std::move(root)) {}

    Status connect() override {
        connected_ = true;
        return {};
    }
    // connect must come first. Only the root path is accepted; deeper folders are reached step by
    // step through folders.
    Result<std::unique_ptr<TaskFolder>> folder(std::u16string_view path) override {
        if (!connected_) return fail("The Task Scheduler service is not connected. (0x80041314)");
        if (path != u"\\") return fail("The system cannot find the file specified. (0x80070002)");
        return std::make_unique<MemoryTaskFolder>(root_, *root_, std::u16string(path));
    }

private:
    std::shared_ptr<const TaskFolderRecord> root_;
    bool connected_ = false;
};

class MemoryRegistryKey final : public RegistryKey {
public:
    explicit MemoryRegistryKey(std::vector<RegistryValueRecord> values) : values_(std::move(values)) {}

    std::uint32_t enum_value(std::uint32_t index, std::span<char16_t> name, std::uint32_t& name_units,
                             std::uint32_t& type, std::span<std::uint8_t> data, std::uint32_t& data_bytes) override {
        if (index >= values_.size()) return kWin32ErrorNoMoreItems;
        const RegistryValueRecord& value = values_[index];
        // name_units and data_bytes carry capacities in and sizes out, so callers must reset them
        // before each call. The name needs room for its terminator, yet the size returned leaves
        // it out: "App" needs 4 units and reports 3. When either buffer is short, only data_bytes
        // is updated, even if the name was what did not fit.
        if (value.name.size() + 1 > std::min<std::size_t>(name_units, name.size()) ||
            value.data.size() > std::min<std::size_t>(data_bytes, data.size())) {
            data_bytes = static_cast<std::uint32_t>(value.data.size());
            return kWin32ErrorMoreData;
        }
        std::copy(value.name.begin(), value.name.end(), name.begin());
        name[value.name.size()] = u'\0';
        name_units = static_cast<std::uint32_t>(value.name.size());
        type = value.type;
        std::copy(value.data.begin(), value.data.end(), data.begin());
        data_bytes = static_cast<std::uint32_t>(value.data.size());
        return kWin32ErrorSuccess;
    }

private:
    std::vector<RegistryValueRecord> values_;
};

}  // namespace

std::uint32_t service_entry_bytes(const ServiceRecord& service) {
    return kEnumEntryBytes + string_bytes(service.name) + string_bytes(service.display_name);
}

std::unique_ptr<DeviceInfoSet> make_memory_device_set(std::vector<DeviceRecord> devices) {
    return std::make_unique<MemoryDeviceSet>(std::move(devices));
}

std::unique_ptr<ServiceManager> make_memory_service_manager(std::vector<ServiceRecord> services) {
    return std::make_unique<MemoryServiceManager>(std::move(services));
}

// The root must not be null, because folder dereferences it.
std::unique_ptr<TaskService> make_memory_task_service(std::shared_ptr<const TaskFolderRecord> root) {
    return std::make_unique<MemoryTaskService>(std::move(root));
}

std::unique_ptr<RegistryKey> make_memory_registry_key(std::vector<RegistryValueRecord> values) {
    return std::make_unique<MemoryRegistryKey>(std::move(values));
}

}  // namespace kestrune::platform::host
