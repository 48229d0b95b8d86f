#include "collect/sweep/tasks_read.hpp"

#include <array>
#include <charconv>

#include "core/utf16.hpp"

namespace kestrune {
namespace {

std::string decode(const std::optional<std::u16string>& units) {
    if (!units) return {};
    return utf16_to_utf8_lossy(*units);
}

std::string date_text(const std::optional<double>& days) { return days ? ole_date_text(*days) : std::string(); }

ScheduledTask read_task(platform::RegisteredTask& task) {
    ScheduledTask record;
    record.name = decode(task.name());
    record.path = decode(task.path());
    record.state = task.state().value_or(0);
    record.enabled = task.enabled().value_or(0) != 0;
    record.last_run_time = date_text(task.last_run_time());
    record.next_run_time = date_text(task.next_run_time());
    return record;
}

}  // namespace

std::string ole_date_text(double days) {
    if (days == 0) days = 0;  // no sign on negative zero
    // Fixed notation of a double needs at most 309 integer and 767 fraction
    // digits; the shortest round trip is far shorter.
    std::array<char, 1100> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), days, std::chars_format::fixed);
    return std::string(buffer.data(), result.ptr);
}

Status collect_tasks_in_folder(platform::TaskFolder& folder, std::vector<ScheduledTask>& tasks) {
    auto task_collection = folder.tasks();
    if (!task_collection) return fail(task_collection.error());
    const std::int32_t task_count = (*task_collection)->count().value_or(0);
    for (std::int32_t i = 1; i <= task_count; ++i) {
        auto task = (*task_collection)->item(i);
        if (task) tasks.push_back(read_task(*task));
    }

    auto folder_collection = folder.folders();
    if (!folder_collection) return fail(folder_collection.error());
    const std::int32_t folder_count = (*folder_collection)->count().value_or(0);
    for (std::int32_t j = 1; j <= folder_count; ++j) {
        auto subfolder = (*folder_collection)->item(j);
        // A subfolder that cannot be read leaves its siblings to be walked.
        if (subfolder) (void)collect_tasks_in_folder(*subfolder, tasks);
    }
    return {};
}

std::vector<ScheduledTask> read_scheduled_tasks(platform::TaskSchedulerApi& api) {
    const bool com_initialised = api.initialize_com();
    std::vector<ScheduledTask> tasks;
    {
        // Every COM object lives in this scope, so all are released before
        // COM is left.
        auto service = api.create_service();
        if (service && (*service)->connect()) {
            auto root = (*service)->folder(u"\\");
            if (root && !collect_tasks_in_folder(**root, tasks)) tasks.clear();
        }
    }
    if (com_initialised) api.uninitialize_com();
    return tasks;
}

}  // namespace kestrune
