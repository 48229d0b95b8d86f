/*
 * Wraps the Task Scheduler COM interfaces in the portable task interfaces. A caller initializes
 * COM, creates a service, connects it, opens a folder by path and walks on through subfolders and
 * tasks. The objects handed out on the way each own one COM reference, so they must be gone before
 * COM is uninitialized. Failed service and folder calls come back as error text, while failed
 * counts, items and property reads come back as an empty optional or a null pointer.
 */
#include "platform/tasks.hpp"

#include <windows.h>
#include <initguid.h>
#include <oleauto.h>
#include <taskschd.h>

#include <utility>

#include "platform/win/system_error_line.hpp"

namespace kestrune::platform {
namespace {

// Owns one reference to a COM interface.
template <class Interface>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    Interface* get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    // Releases what is held first, because the COM call overwrites the pointer without looking at
    // it.
    Interface** out() { reset(); return &pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

private:
    void reset() {
        // The member is cleared before Release runs, so a re-entrant call finds nothing left to
        // release.
        if (pointer_ != nullptr) std::exchange(pointer_, nullptr)->Release();
    }
    Interface* pointer_ = nullptr;
};

class Bstr {
public:
    Bstr() = default;
    // The length is passed along because a string_view need not end in a null; SysAllocStringLen
    // adds the terminator itself.
    explicit Bstr(std::u16string_view text)
        : value_(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()))) {}
    ~Bstr() { SysFreeString(value_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    BSTR get() const { return value_; }
    BSTR* out() { SysFreeString(std::exchange(value_, nullptr)); return &value_; }
    // The length comes from the BSTR's own prefix, so embedded nulls survive; a null BSTR counts
    // as length 0 and gives an empty string.
    std::u16string units() const {
        return std::u16string(reinterpret_cast<const char16_t*>(value_), SysStringLen(value_));
    }

private:
    BSTR value_ = nullptr;
};

class Variant {
public:
    // VariantInit sets VT_EMPTY, which Connect takes as an argument left out; VariantClear in the
    // destructor relies on this initialized state.
    Variant() { VariantInit(&value_); }
    explicit Variant(LONG number) : Variant() {
        value_.vt = VT_I4;
        value_.lVal = number;
    }
    ~Variant() { VariantClear(&value_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;

    const VARIANT& get() const { return value_; }

private:
    VARIANT value_;
};

Error hresult_error(HRESULT hr) { return Error(win::system_error_line(static_cast<std::uint32_t>(hr))); }

// Takes the getter as a member pointer so that name and path share one body. A failed getter gives
// nullopt, which stays distinct from a property whose text is empty.
std::optional<std::u16string> read_text(IRegisteredTask* task, HRESULT (STDMETHODCALLTYPE IRegisteredTask::*getter)(BSTR*)) {
    Bstr text;
    if (FAILED((task->*getter)(text.out()))) return std::nullopt;
    return text.units();
}

// A DATE counts days from 30 December 1899 with the time of day as the fraction, so 2.25 is 1
// January 1900, 06:00.
std::optional<double> read_date(IRegisteredTask* task, HRESULT (STDMETHODCALLTYPE IRegisteredTask::*getter)(DATE*)) {
    DATE date = 0;
    if (FAILED((task->*getter)(&date))) return std::nullopt;
    return date;
}

class ComRegisteredTask final : public RegisteredTask {
public:
    explicit ComRegisteredTask(ComPtr<IRegisteredTask> task) : task_(std::move(task)) {}

    std::optional<std::u16string> name() override { return read_text(task_.get(), &IRegisteredTask::get_Name); }
    std::optional<std::u16string> path() override { return read_text(task_.get(), &IRegisteredTask::get_Path); }
    std::optional<std::int32_t> state() override {
        TASK_STATE state = TASK_STATE_UNKNOWN;
        if (FAILED(task_->get_State(&state))) return std::nullopt;
        return static_cast<std::int32_t>(state);
    }
    std::optional<std::int16_t> enabled() override {
        VARIANT_BOOL enabled = VARIANT_FALSE;
        if (FAILED(task_->get_Enabled(&enabled))) return std::nullopt;
        // Handed on as the raw VARIANT_BOOL, where true is -1 and not 1, so callers should compare
        // against 0.
        return enabled;
    }
    std::optional<double> last_run_time() override {
        return read_date(task_.get(), &IRegisteredTask::get_LastRunTime);
    }
    std::optional<double> next_run_time() override {
        return read_date(task_.get(), &IRegisteredTask::get_NextRunTime);
    }

private:
    ComPtr<IRegisteredTask> task_;
};

class ComRegisteredTaskCollection final : public RegisteredTaskCollection {
public:
    explicit ComRegisteredTaskCollection(ComPtr<IRegisteredTaskCollection> tasks) : tasks_(std::move(tasks)) {}

    std::optional<std::int32_t> count() override {
        LONG count = 0;
        if (FAILED(tasks_->get_Count(&count))) return std::nullopt;
        return count;
    }
    std::unique_ptr<RegisteredTask> item(std::int32_t index) override {
        // The index goes through unchanged and Task Scheduler collections count from 1, so valid
        // positions run from 1 to count().
        Variant position(index);
        ComPtr<IRegisteredTask> task;
        // A success code without a pointer is treated as a failure too, so that the wrapper is not
        // built around a null interface.
        if (FAILED(tasks_->get_Item(position.get(), task.out())) || !task) return nullptr;
        return std::make_unique<ComRegisteredTask>(std::move(task));
    }

private:
    ComPtr<IRegisteredTaskCollection> tasks_;
};

class ComTaskFolder final : public TaskFolder {
public:
    explicit ComTaskFolder(ComPtr<ITaskFolder> folder) : folder_(std::move(folder)) {}

    Result<std::unique_ptr<RegisteredTaskCollection>> tasks() override {
        ComPtr<IRegisteredTaskCollection> tasks;
        // Flag 0 leaves hidden tasks out of the collection.
        HRESULT hr = folder_->GetTasks(0, tasks.out());
        if (FAILED(hr)) return fail(hresult_error(hr));
        // E_POINTER stands for a call that reported success but returned nothing, so the caller
        // still gets an error text.
        if (!tasks) return fail(hresult_error(E_POINTER));
        return std::make_unique<ComRegisteredTaskCollection>(std::move(tasks));
    }
    // Defined further down, because it builds a ComTaskFolderCollection, which is declared after
    // this class.
    Result<std::unique_ptr<TaskFolderCollection>> folders() override;

private:
    ComPtr<ITaskFolder> folder_;
};

class ComTaskFolderCollection final : public TaskFolderCollection {
public:
    explicit ComTaskFolderCollection(ComPtr<ITaskFolderCollection> folders) : folders_(std::move(folders)) {}

    std::optional<std::int32_t> count() override {
        LONG count = 0;
        if (FAILED(folders_->get_Count(&count))) return std::nullopt;
        return count;
    }
    std::unique_ptr<TaskFolder> item(std::int32_t index) override {
        Variant position(index);
        ComPtr<ITaskFolder> folder;
        if (FAILED(folders_->get_Item(position.get(), folder.out())) || !folder) return nullptr;
        return std::make_unique<ComTaskFolder>(std::move(folder));
    }

private:
    ComPtr<ITaskFolderCollection> folders_;
};

Result<std::unique_ptr<TaskFolderCollection>> ComTaskFolder::folders() {
    ComPtr<ITaskFolderCollection> folders;
    HRESULT hr = folder_->GetFolders(0, folders.out());
    if (FAILED(hr)) return fail(hresult_error(hr));
    if (!folders) return fail(hresult_error(E_POINTER));
    return std::make_unique<ComTaskFolderCollection>(std::move(folders));
}

class ComTaskService final : public TaskService {
public:
    explicit ComTaskService(ComPtr<ITaskService> service) : service_(std::move(service)) {}

    // Must succeed before folder() is called, since the service object works only once connected.
    Status connect() override {
        // Empty server, user, domain and password: the local machine as the
        // current user.
        Variant server, user, domain, password;
        HRESULT hr = service_->Connect(server.get(), user.get(), domain.get(), password.get());
        if (FAILED(hr)) return fail(hresult_error(hr));
        return {};
    }
    Result<std::unique_ptr<TaskFolder>> folder(std::u16string_view path) override {
        Bstr folder_path(path);
        ComPtr<ITaskFolder> folder;
        HRESULT hr = service_->GetFolder(folder_path.get(), folder.out());
        if (FAILED(hr)) return fail(hresult_error(hr));
        if (!folder) return fail(hresult_error(E_POINTER));
        return std::make_unique<ComTaskFolder>(std::move(folder));
    }

private:
    ComPtr<ITaskService> service_;
};

class ComTaskSchedulerApi final : public TaskSchedulerApi {
public:
    // S_FALSE, meaning COM was already initialized on this thread, counts as success and still
    // needs its own uninitialize_com(). On false nothing was added, for instance when the thread
    // already runs as a single-threaded apartment, so uninitialize_com() must not follow.
    bool initialize_com() override { return SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)); }
    // Has to run on the thread that called initialize_com(), after the service and everything
    // obtained from it are destroyed; a later Release could call into a COM library that is
    // already unloaded.
    void uninitialize_com() override { CoUninitialize(); }
    Result<std::unique_ptr<TaskService>> create_service() override {
        ComPtr<ITaskService> service;
        HRESULT hr = CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                                      reinterpret_cast<void**>(service.out()));
        if (FAILED(hr)) return fail(hresult_error(hr));
        if (!service) return fail(hresult_error(E_POINTER));
        return std::make_unique<ComTaskService>(std::move(service));
    }
};

}  // namespace

std::unique_ptr<TaskSchedulerApi> make_task_scheduler_api() { return std::make_unique<ComTaskSchedulerApi>(); }

}  // namespace kestrune::platform
