// Large messages on the product's own message path, and the memory they
// leave:
//   bridge_flood_bench [save | unknown | not-json]
// KESTRUNE_BENCH_SAVES (60) messages, KESTRUNE_BENCH_AT_ONCE (6) at a time:
//   save      set_user_preference of a value of 1 MiB less 1 KiB of U+0001
//             under one of eight keys (about 6 MiB of JSON, near the bridge's
//             limit);
//   unknown   a command no table holds, its arguments 1,589,209 arrays
//             [0] (6.2 MB of JSON that parses into many small blocks);
//   not-json  the same cut by its last byte, so that it does not parse;
// handed to the shell's BridgeRouter as the GTK shell hands it a page's
// message (one new text each, on one thread standing for the UI thread), with
// the product's dispatcher behind it, on new storage; then
// KESTRUNE_BENCH_IDLE_SECONDS (60) idle. Prints this process's anonymous
// (RssAnon) and resident (VmRSS) memory before, after the messages and every
// 5 s while idle, the anonymous peak (sampled every 20 ms), with the load.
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
#include "database/spine/memory_after_work.hpp"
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

// The message number `id` of the chosen flood.
std::string flood_message(std::string_view kind, int id, const std::string& value) {
    if (kind == "save")
        return nlohmann::json{{"id", id},
                              {"cmd", "set_user_preference"},
                              {"args", {{"key", "flood-" + std::to_string(id % 8)}, {"value", value}}}}
            .dump();
    std::string message = R"({"id":)" + std::to_string(id) + R"(,"cmd":"no_such_command","args":{"a":[)";
    for (int i = 0; i < 1'589'209; ++i) message += i == 0 ? "[0]" : ",[0]";
    message += "]}}";
    if (kind == "not-json") message.pop_back();
    return message;
}

int run(std::string_view kind) {
    const int saves = static_cast<int>(bench::env_number("KESTRUNE_BENCH_SAVES", 60));
    const int at_once = static_cast<int>(bench::env_number("KESTRUNE_BENCH_AT_ONCE", 6));
    const long idle_seconds = bench::env_number("KESTRUNE_BENCH_IDLE_SECONDS", 60);
    bench::BenchStorage storage;
    if (Status ready = init_database(); !ready) bench::die("storage: " + ready.error().text());

    NoPermissions permissions;
    NoOpener opener;
    BridgeRouter router(permissions, opener, dispatch_shell_invocation, std::make_shared<NoApp>(), {},
                        release_memory_after_work);
    auto page = std::make_shared<CountingPage>();
    const std::string value((1 << 20) - 1024, '\x01');

    bench::AnonymousPeakSampler sampler;
    std::printf("bridge_flood_bench: %d %s messages of %zu bytes, %d at once, on %u cores\n", saves,
                std::string(kind).c_str(), flood_message(kind, 0, value).size(), at_once,
                std::thread::hardware_concurrency());
    bench::print_memory("before the messages:", sampler);
    const auto started = steady_clock::now();
    for (int sent = 0; sent < saves;) {
        for (int batch = 0; batch < at_once && sent < saves; ++batch, ++sent) {
            router.handle(page, flood_message(kind, sent, value));
        }
        page->wait_for(sent);
    }
    char when[64];
    std::snprintf(when, sizeof when, "after the messages (%.1f s):", duration<double>(steady_clock::now() - started).count());
    bench::print_memory(when, sampler);
    std::printf("    %d of %d answered ok, %d failed%s%s\n", saves - page->failed(), saves, page->failed(),
                page->failed() ? ", first: " : "", page->first_failure().c_str());
    bench::print_memory_while_idle(idle_seconds, sampler);
    return 0;
}

}  // namespace
}  // namespace kestrune

int main(int argc, char** argv) {
    const std::string_view kind = argc > 1 ? argv[1] : "save";
    if (argc > 2 || (kind != "save" && kind != "unknown" && kind != "not-json")) {
        std::fprintf(stderr, "usage: bridge_flood_bench [save | unknown | not-json]\n");
        return 2;
    }
    // As the product starts.
    kestrune::platform::configure_heap();
    kestrune::platform::end_process(kestrune::run(kind));
}
