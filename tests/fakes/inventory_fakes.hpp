// In-memory stand-ins for the inventory's platform interfaces, serving an
// InventorySnapshot the way the system's calls do, with knobs that make
// individual calls fail and counters that show how they were used.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/devices.hpp"
#include "platform/host/inventory_snapshot.hpp"
#include "platform/host/memory_inventory.hpp"
#include "platform/services.hpp"
#include "platform/startup_sources.hpp"
#include "platform/tasks.hpp"

namespace kestrune::fakes {

// ---- Devices ---------------------------------------------------------------

class FakeDeviceApi final : public platform::DeviceApi {
public:
    std::vector<platform::host::DeviceRecord> devices;
    std::optional<std::string> open_error;  // SetupDiGetClassDevsW fails with this text
    std::optional<std::uint32_t> enum_fails_at;

    Result<std::unique_ptr<platform::DeviceInfoSet>> open_present_devices() override {
        if (open_error) return fail(*open_error);
        return std::make_unique<Set>(platform::host::make_memory_device_set(devices), enum_fails_at);
    }

private:
    class Set final : public platform::DeviceInfoSet {
    public:
        Set(std::unique_ptr<platform::DeviceInfoSet> inner, std::optional<std::uint32_t> fails_at)
            : inner_(std::move(inner)), fails_at_(fails_at) {}
        bool select_device(std::uint32_t index) override {
            // With fails_at_ at 2, devices 0 and 1 can be selected, while 2 and above are refused
            // without asking the wrapped set.
            if (fails_at_ && index >= *fails_at_) return false;
            return inner_->select_device(index);
        }
        bool instance_id(std::span<char16_t> buffer, std::uint32_t& required) override {
            return inner_->instance_id(buffer, required);
        }
        bool registry_property(platform::DeviceProperty property, std::span<std::uint8_t> buffer,
                               std::uint32_t& required) override {
            return inner_->registry_property(property, buffer, required);
        }

    private:
        std::unique_ptr<platform::DeviceInfoSet> inner_;
        std::optional<std::uint32_t> fails_at_;
    };
};

// ---- Services --------------------------------------------------------------

class FakeServiceControl final : public platform::ServiceControlApi {
public:
    std::vector<platform::host::ServiceRecord> services;
    std::optional<std::string> open_error;
    std::optional<std::uint32_t> enum_error;  // every enumeration call fails with this code
    bool stall = false;                       // "more data", nothing returned, no more room asked for
    // Names of services that open normally but whose configuration cannot be read.
    std::set<std::u16string> config_query_fails;
    std::vector<std::size_t> enum_buffer_sizes;  // one entry per enumeration call

    Result<std::unique_ptr<platform::ServiceManager>> open_manager() override {
        if (open_error) return fail(*open_error);
        // The manager refers back to this object, so it must not outlive it. In return the fault
        // settings are looked up at each call and may be changed between calls.
        return std::make_unique<Manager>(*this, platform::host::make_memory_service_manager(services));
    }

private:
    class FailingHandle final : public platform::ServiceHandle {
    public:
        // Asks for 128 bytes and fails whatever buffer it gets, so a retry with a buffer of that
        // size fails too, and the configuration is left untouched.
        bool query_config(std::span<std::byte>, std::uint32_t& needed, platform::ServiceConfig&) override {
            needed = 128;
            return false;
        }
    };
    class Manager final : public platform::ServiceManager {
    public:
        Manager(FakeServiceControl& owner, std::unique_ptr<platform::ServiceManager> inner)
            : owner_(owner), inner_(std::move(inner)) {}
        platform::ServiceEnumCall enum_services(std::span<std::byte> buffer, std::uint32_t& resume) override {
            owner_.enum_buffer_sizes.push_back(buffer.size());
            if (owner_.enum_error) return {*owner_.enum_error, 0, {}};
            // Says that more is to come while returning no entries, asking for no bytes and
            // leaving resume as it was. A caller that loops until the end must notice the lack of
            // progress to stop.
            if (owner_.stall) return {platform::kWin32ErrorMoreData, 0, {}};
            return inner_->enum_services(buffer, resume);
        }
        std::unique_ptr<platform::ServiceHandle> open_service(std::u16string_view name) override {
            // The handle opens here and the failure shows at query_config, which is a different
            // path for the caller from a service that cannot be opened.
            if (owner_.config_query_fails.contains(std::u16string(name))) return std::make_unique<FailingHandle>();
            return inner_->open_service(name);
        }

    private:
        FakeServiceControl& owner_;
        std::unique_ptr<platform::ServiceManager> inner_;
    };
};

// ---- Scheduled tasks -------------------------------------------------------

// Counts live COM objects so a test can see that every one was released
// before COM was left, and that COM was left once per successful entry.
class FakeTaskScheduler final : public platform::TaskSchedulerApi {
public:
    // The tree served to callers, at first just an empty root folder. It is copied by
    // create_service, so it has to be filled before that call.
    platform::host::TaskFolderRecord root{u"\\", true, {}, {}};
    bool com_init_fails = false;
    bool create_fails = false;
    bool connect_fails = false;
    bool root_folder_fails = false;
    std::set<std::u16string> get_folders_fails;  // folder paths whose GetFolders fails
    std::set<std::u16string> unreadable_names;   // task names whose every property fails

    // Only entries that succeeded are counted, so with correct pairing this equals
    // com_uninitialised at the end.
    int com_initialised = 0;
    int com_uninitialised = 0;
    int live_objects = 0;
    // -1 until COM is left for the first time, so a test can tell "never left" from 0 objects
    // alive.
    int live_objects_at_uninitialise = -1;
    // Set once an object dies after COM was left, and not cleared again.
    bool released_after_uninitialise = false;

    bool initialize_com() override {
        if (com_init_fails) return false;
        ++com_initialised;
        return true;
    }
    void uninitialize_com() override {
        ++com_uninitialised;
        // Taken at the moment of leaving, since live_objects itself also drops to 0 when objects
        // are released too late. With several calls the last one stays.
        live_objects_at_uninitialise = live_objects;
    }
    Result<std::unique_ptr<platform::TaskService>> create_service() override {
        if (create_fails) return fail("Class not registered (0x80040154)");
        // The copy is shared by the in-memory service and folder_names(), so the objects and the
        // paths worked out for them come from the same tree. Later changes to root do not reach
        // it.
        tree_ = std::make_shared<const platform::host::TaskFolderRecord>(root);
        return std::make_unique<Service>(*this, platform::host::make_memory_task_service(tree_));
    }

private:
    // Every fake object counts itself while it lives.
    class Tracked {
    public:
        // The owner is kept by reference, so the scheduler must outlive the objects it hands out.
        // Copying is deleted below because a copy would lower the count without having raised it.
        explicit Tracked(FakeTaskScheduler& owner) : owner_(owner) { ++owner_.live_objects; }
        ~Tracked() {
            --owner_.live_objects;
            if (owner_.com_uninitialised > 0) owner_.released_after_uninitialise = true;
        }
        Tracked(const Tracked&) = delete;
        Tracked& operator=(const Tracked&) = delete;

    protected:
        FakeTaskScheduler& owner_;
    };

    class Task final : public platform::RegisteredTask, Tracked {
    public:
        // Whether the task can be read is settled once, here. inner_ must stay declared before
        // readable_: members are initialised in that order, and readable_ takes the name from
        // inner_ after the argument has been moved away. The wrapped task has to have a name.
        Task(FakeTaskScheduler& owner, std::unique_ptr<platform::RegisteredTask> inner)
            : Tracked(owner), inner_(std::move(inner)), readable_(!owner.unreadable_names.contains(*inner_->name())) {}
        std::optional<std::u16string> name() override { return readable_ ? inner_->name() : std::nullopt; }
        std::optional<std::u16string> path() override { return readable_ ? inner_->path() : std::nullopt; }
        std::optional<std::int32_t> state() override { return readable_ ? inner_->state() : std::nullopt; }
        std::optional<std::int16_t> enabled() override { return readable_ ? inner_->enabled() : std::nullopt; }
        std::optional<double> last_run_time() override { return readable_ ? inner_->last_run_time() : std::nullopt; }
        std::optional<double> next_run_time() override { return readable_ ? inner_->next_run_time() : std::nullopt; }

    private:
        std::unique_ptr<platform::RegisteredTask> inner_;
        bool readable_;
    };

    class Tasks final : public platform::RegisteredTaskCollection, Tracked {
    public:
        Tasks(FakeTaskScheduler& owner, std::unique_ptr<platform::RegisteredTaskCollection> inner)
            : Tracked(owner), inner_(std::move(inner)) {}
        std::optional<std::int32_t> count() override { return inner_->count(); }
        std::unique_ptr<platform::RegisteredTask> item(std::int32_t index) override {
            auto task = inner_->item(index);
            // A null from the wrapped collection is passed on unwrapped, so it is not counted as a
            // live object.
            if (!task) return nullptr;
            return std::make_unique<Task>(owner_, std::move(task));
        }

    private:
        std::unique_ptr<platform::RegisteredTaskCollection> inner_;
    };

    // Declared ahead because the two classes need each other: a folder builds Folders, and
    // Folders::item builds a Folder. That is why item is defined after the class.
    class Folder;
    class Folders final : public platform::TaskFolderCollection, Tracked {
    public:
        Folders(FakeTaskScheduler& owner, std::unique_ptr<platform::TaskFolderCollection> inner, std::u16string path)
            : Tracked(owner), inner_(std::move(inner)), path_(std::move(path)) {}
        std::optional<std::int32_t> count() override { return inner_->count(); }
        std::unique_ptr<platform::TaskFolder> item(std::int32_t index) override;

    private:
        std::unique_ptr<platform::TaskFolderCollection> inner_;
        std::u16string path_;
    };

    class Folder final : public platform::TaskFolder, Tracked {
    public:
        Folder(FakeTaskScheduler& owner, std::unique_ptr<platform::TaskFolder> inner, std::u16string path)
            : Tracked(owner), inner_(std::move(inner)), path_(std::move(path)) {}
        Result<std::unique_ptr<platform::RegisteredTaskCollection>> tasks() override {
            auto tasks = inner_->tasks();
            if (!tasks) return fail(tasks.error());
            return std::make_unique<Tasks>(owner_, std::move(*tasks));
        }
        Result<std::unique_ptr<platform::TaskFolderCollection>> folders() override {
            // Matched against the full path, such as \A\B, not the folder's bare name, so
            // same-named folders elsewhere can still be listed.
            if (owner_.get_folders_fails.contains(path_)) return fail("Access is denied. (0x80070005)");
            auto folders = inner_->folders();
            if (!folders) return fail(folders.error());
            return std::make_unique<Folders>(owner_, std::move(*folders), path_);
        }
        const std::u16string& path() const { return path_; }

    private:
        std::unique_ptr<platform::TaskFolder> inner_;
        std::u16string path_;
    };

    class Service final : public platform::TaskService, Tracked {
    public:
        Service(FakeTaskScheduler& owner, std::unique_ptr<platform::TaskService> inner)
            : Tracked(owner), inner_(std::move(inner)) {}
        Status connect() override {
            // The service object already exists at this point, so it counts as live even though
            // the connection fails.
            if (owner_.connect_fails) return fail("Access is denied. (0x80070005)");
            return inner_->connect();
        }
        Result<std::unique_ptr<platform::TaskFolder>> folder(std::u16string_view path) override {
            // Applies to whatever path is asked for, not just the root.
            if (owner_.root_folder_fails) return fail("The system cannot find the file specified. (0x80070002)");
            auto folder = inner_->folder(path);
            if (!folder) return fail(folder.error());
            return std::make_unique<Folder>(owner_, std::move(*folder), std::u16string(path));
        }

    private:
        std::unique_ptr<platform::TaskService> inner_;
    };

    // The names of the subfolders of the folder at `path`, in tree order.
    std::vector<std::u16string> folder_names(const std::u16string& path) const {
        const platform::host::TaskFolderRecord* folder = tree_.get();
        // Skips the leading backslash. For the root path the loop does not run and the root's own
        // subfolders are listed.
        std::size_t start = 1;
        // Walks down one name at a time. For \A\B, start 1 and end 2 give A, then start 3 and end
        // 4 give B, and start 5 ends the loop.
        while (start < path.size()) {
            std::size_t end = path.find(u'\\', start);
            if (end == std::u16string::npos) end = path.size();
            const std::u16string segment = path.substr(start, end - start);
            // The loop keeps the list it started on, so moving folder to a child does not disturb
            // it.
            for (const auto& sub : folder->folders)
                if (sub.name == segment) folder = &sub;
            start = end + 1;
        }
        std::vector<std::u16string> names;
        for (const auto& sub : folder->folders) names.push_back(sub.name);
        return names;
    }

    std::shared_ptr<const platform::host::TaskFolderRecord> tree_;
};

// Must be inline, as a header may be included by several source files and this definition stands
// outside the class.
inline std::unique_ptr<platform::TaskFolder> FakeTaskScheduler::Folders::item(std::int32_t index) {
    auto folder = inner_->item(index);
    if (!folder) return nullptr;
    // The child's path is its collection's path and its name, as the tree holds them.
    auto names = owner_.folder_names(path_);
    // Indexes start at 1 here and the names at 0. The root already ends in a backslash, so A under
    // it becomes \A, and B under that becomes \A\B. The wrapped collection must hand out folders
    // in tree order, or the names would go to the wrong ones.
    std::u16string child = (path_ == u"\\" ? path_ : path_ + u"\\") + names.at(static_cast<std::size_t>(index - 1));
    return std::make_unique<Folder>(owner_, std::move(folder), std::move(child));
}

// ---- Startup sources -------------------------------------------------------

class FakeStartupSources final : public platform::StartupSources {
public:
    // nullopt means that the key cannot be opened, while an empty list is a key without values.
    std::optional<std::vector<platform::host::RegistryValueRecord>> current_user_run;
    std::optional<std::vector<platform::host::RegistryValueRecord>> local_machine_run;
    std::optional<std::uint32_t> registry_error_at;  // this value index fails with access denied
    std::map<platform::KnownFolder, std::u16string> known_folders;
    std::map<std::u16string, std::vector<platform::FolderEntry>> folders;

    std::unique_ptr<platform::RegistryKey> open_run_key(platform::RegistryRoot root) override {
        // Any root but CurrentUser is served from the machine values.
        auto& values = root == platform::RegistryRoot::CurrentUser ? current_user_run : local_machine_run;
        if (!values) return nullptr;
        return std::make_unique<Key>(platform::host::make_memory_registry_key(*values), registry_error_at);
    }
    std::optional<std::u16string> known_folder_path(platform::KnownFolder folder) override {
        auto it = known_folders.find(folder);
        if (it == known_folders.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::vector<platform::FolderEntry>> list_folder(std::u16string_view path) override {
        // The path must equal the stored key exactly, case included. nullopt stands for a folder
        // that cannot be listed, unlike the empty list of an empty folder.
        auto it = folders.find(std::u16string(path));
        if (it == folders.end()) return std::nullopt;
        return it->second;
    }

private:
    class Key final : public platform::RegistryKey {
    public:
        Key(std::unique_ptr<platform::RegistryKey> inner, std::optional<std::uint32_t> error_at)
            : inner_(std::move(inner)), error_at_(error_at) {}
        std::uint32_t enum_value(std::uint32_t index, std::span<char16_t> name, std::uint32_t& name_units,
                                 std::uint32_t& type, std::span<std::uint8_t> data, std::uint32_t& data_bytes) override {
            // Only this index fails; unlike the device selection, later indexes still reach the
            // stored values.
            if (error_at_ && index == *error_at_) return 5;  // ERROR_ACCESS_DENIED
            return inner_->enum_value(index, name, name_units, type, data, data_bytes);
        }

    private:
        std::unique_ptr<platform::RegistryKey> inner_;
        std::optional<std::uint32_t> error_at_;
    };
};

}  // namespace kestrune::fakes
