#include "core/task_runtime.hpp"

#include <algorithm>
#include <thread>

namespace kestrune {

namespace {
constexpr std::size_t kMinWorkers = 2;
// Each blocking job holds one pooled database connection at most, so a few
// dozen threads already exceed what the pools can serve at once.
constexpr std::size_t kMaxBlockingThreads = 64;
}  // namespace

std::string abnormal_end_text(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return std::string("task ended abnormally: ") + e.what();
    } catch (...) {
        return "task ended abnormally";
    }
}

TaskRuntime::TaskRuntime(std::size_t workers, std::size_t max_blocking_threads)
    : blocking_(max_blocking_threads), workers_(workers) {}

TaskRuntime& TaskRuntime::shared() {
    // Leaked on purpose: threads still run when the process ends with _Exit.
    static TaskRuntime* runtime =
        new TaskRuntime(std::max<std::size_t>(kMinWorkers, std::thread::hardware_concurrency()), kMaxBlockingThreads);
    return *runtime;
}

}  // namespace kestrune
