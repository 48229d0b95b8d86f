// The Task Scheduler 2.0 objects of the task sweep, one interface per COM
// interface it uses. Every object releases its COM pointer when destroyed;
// the caller makes sure all of them are gone before it leaves COM.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace kestrune::platform {

// IRegisteredTask; a property that cannot be read is nullopt.
class RegisteredTask {
public:
    virtual ~RegisteredTask() = default;
    virtual std::optional<std::u16string> name() = 0;
    virtual std::optional<std::u16string> path() = 0;
    virtual std::optional<std::int32_t> state() = 0;
    // VARIANT_BOOL: -1 true, 0 false.
    virtual std::optional<std::int16_t> enabled() = 0;
    // OLE Automation dates: days since 1899-12-30.
    virtual std::optional<double> last_run_time() = 0;
    virtual std::optional<double> next_run_time() = 0;
};

// IRegisteredTaskCollection; items are numbered from 1.
class RegisteredTaskCollection {
public:
    virtual ~RegisteredTaskCollection() = default;
    virtual std::optional<std::int32_t> count() = 0;
    virtual std::unique_ptr<RegisteredTask> item(std::int32_t index) = 0;
};

class TaskFolderCollection;

// ITaskFolder. Errors carry the system's text for the HRESULT.
class TaskFolder {
public:
    virtual ~TaskFolder() = default;
    // GetTasks with flags 0 (hidden tasks are left out).
    virtual Result<std::unique_ptr<RegisteredTaskCollection>> tasks() = 0;
    // GetFolders with flags 0.
    virtual Result<std::unique_ptr<TaskFolderCollection>> folders() = 0;
};

// ITaskFolderCollection; items are numbered from 1.
class TaskFolderCollection {
public:
    virtual ~TaskFolderCollection() = default;
    virtual std::optional<std::int32_t> count() = 0;
    virtual std::unique_ptr<TaskFolder> item(std::int32_t index) = 0;
};

// ITaskService.
class TaskService {
public:
    virtual ~TaskService() = default;
    // Connect to the local machine as the current user.
    virtual Status connect() = 0;
    virtual Result<std::unique_ptr<TaskFolder>> folder(std::u16string_view path) = 0;
};

class TaskSchedulerApi {
public:
    virtual ~TaskSchedulerApi() = default;
    // CoInitializeEx in the multithreaded apartment; true on S_OK or S_FALSE.
    virtual bool initialize_com() = 0;
    // CoUninitialize, once for each successful initialize_com.
    virtual void uninitialize_com() = 0;
    // CoCreateInstance of the task service (in-process server).
    virtual Result<std::unique_ptr<TaskService>> create_service() = 0;
};

// The local machine's Task Scheduler: COM on Windows, the snapshot folder
// named by KESTRUNE_PLATFORM_FIXTURE elsewhere.
std::unique_ptr<TaskSchedulerApi> make_task_scheduler_api();

}  // namespace kestrune::platform
