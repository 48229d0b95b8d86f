// The registered scheduled tasks of the Task Scheduler's folder tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "platform/tasks.hpp"

namespace kestrune {

struct ScheduledTask {
    std::string name;           // empty when it cannot be read
    std::string path;           // the task's full path, the row key
    std::string last_run_time;  // ole_date_text of the run time; empty when it cannot be read
    std::string next_run_time;
    std::int32_t state = 0;     // TASK_STATE; 0 when it cannot be read
    bool enabled = false;
};

// An OLE Automation date as the shortest decimal that reads back to the
// same double, without exponent: 2 -> "2", 1.5 -> "1.5".
std::string ole_date_text(double days);

// Appends the tasks of `folder` and then those of its subfolders, depth
// first. A subfolder that fails is skipped; a failure of this folder's own
// listing is returned.
Status collect_tasks_in_folder(platform::TaskFolder& folder, std::vector<ScheduledTask>& tasks);

// Every visible task, walked from the root folder; empty when the Task
// Scheduler cannot be reached. COM is entered and left once per call.
std::vector<ScheduledTask> read_scheduled_tasks(platform::TaskSchedulerApi& api);

}  // namespace kestrune
