// Large preference saves on the product's own message path, and the memory
// they leave:
//   bridge_flood_bench
// KESTRUNE_BENCH_SAVES (60) set_user_preference messages, KESTRUNE_BENCH_AT_ONCE
// (6) at a time, each a value of 1 MiB less 1 KiB of U+0001 under one of eight
// keys (the JSON message is then about 6 MiB, near the bridge's limit), handed
// to the shell's BridgeRouter as the GTK shell hands it a page's message (one
// new text each, on one thread standing for the UI thread), with the
// product's dispatcher behind it, on new storage; then
// KESTRUNE_BENCH_IDLE_SECONDS (60) idle. Prints this process's anonymous
// (RssAnon) and resident (VmRSS) memory before, after the saves and every 5 s
// while idle, the anonymous peak (sampled every 20 ms), with the load.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/shell_dispatch.hpp"
#include "bench_run.hpp"
#include "bench_storage.hpp"
#include "database/spine/init_database.hpp"
#include "platform/end_process.hpp"
#include "platform/memory.hpp"
#include "process_memory.hpp"
#include "shell/bridge_router.hpp"

namespace kestrune {
namespace {

using namespace std::chrono;

// A page that only counts its answers and remembers the first failure.
class CountingPage final : public Page {
public:
    const std::string& window_label() const override { return label_; }
    bool is_app_origin() const override { return true; }
    std::shared_ptr<WindowControl> window() override { return nullptr; }
    void reply(std::uint64_t, bool ok, const std::string& value) override {
        {
            std::lock_guard lock(mutex_);
            ++answered_;
            if (!ok && first_failure_.empty()) first_failure_ = value;
            if (!ok) ++failed_;
        }
        changed_.notify_all();
    }
    void call(std::uint64_t, const std::string&) override {}
    void begin_window_drag(bool) override {}

    void wait_for(int answers) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return answered_ >= answers; });
    }
    int failed() {
        std::lock_guard lock(mutex_);
        return failed_;
    }
    std::string first_failure() {
        std::lock_guard lock(mutex_);
        return first_failure_;
    }

private:
    std::string label_ = "main";
    std::mutex mutex_;
    std::condition_variable changed_;
    int answered_ = 0;
    int failed_ = 0;
    std::string first_failure_;
};

class NoOpener final : public Opener {
public:
    Status open_url(const std::string&) override { return {}; }
};

class NoApp final : public AppControl {
public:
    void exit(int) override {}
};

class NoPermissions final : public CommandPermissions {
public:
    bool has_manifest(std::string_view) const override { return false; }
    bool allows(std::string_view, std::string_view, bool) const override { return false; }
    bool opener_may_open(std::string_view) const override { return false; }
};

int run() {
    const int saves = static_cast<int>(bench::env_number("KESTRUNE_BENCH_SAVES", 60));
    const int at_once = static_cast<int>(bench::env_number("KESTRUNE_BENCH_AT_ONCE", 6));
    const long idle_seconds = bench::env_number("KESTRUNE_BENCH_IDLE_SECONDS", 60);
    bench::BenchStorage storage;
    if (Status ready = init_database(); !ready) bench::die("storage: " + ready.error().text());

    NoPermissions permissions;
    NoOpener opener;
    BridgeRouter router(permissions, opener, dispatch_shell_invocation, std::make_shared<NoApp>(), {});
    auto page = std::make_shared<CountingPage>();
    const std::string value((1 << 20) - 1024, '\x01');

    bench::AnonymousPeakSampler sampler;
    std::printf("bridge_flood_bench: %d saves of %zu bytes, %d at once, on %u cores\n", saves, value.size(), at_once,
                std::thread::hardware_concurrency());
    bench::print_memory("before the saves:", sampler);
    const auto started = steady_clock::now();
    for (int sent = 0; sent < saves;) {
        for (int batch = 0; batch < at_once && sent < saves; ++batch, ++sent) {
            const std::string message = nlohmann::json{
                {"id", sent},
                {"cmd", "set_user_preference"},
                {"args", {{"key", "flood-" + std::to_string(sent % 8)}, {"value", value}}}}.dump();
            router.handle(page, message);
        }
        page->wait_for(sent);
    }
    char when[64];
    std::snprintf(when, sizeof when, "after the saves (%.1f s):", duration<double>(steady_clock::now() - started).count());
    bench::print_memory(when, sampler);
    std::printf("    %d of %d saved, %d failed%s%s\n", saves - page->failed(), saves, page->failed(),
                page->failed() ? ", first: " : "", page->first_failure().c_str());
    bench::print_memory_while_idle(idle_seconds, sampler);
    return 0;
}

}  // namespace
}  // namespace kestrune

int main() {
    // As the product starts.
    kestrune::platform::configure_heap();
    kestrune::platform::end_process(kestrune::run());
}
