// Test program (never the product): the start-up hook with the real update
// check over this system's HTTP client and installer start, a stand-in
// storage and a stand-in collection thread that writes "collection tick"
// every 200 ms. Standard error goes to a file, so that the test reads the
// two streams apart. "check ended" follows a check that came back.
//
//   update_probe <first endpoint> <second endpoint> <Base64 public key> <package limit> <stderr file>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/startup.hpp"
#include "app/update/check_for_update_at_start.hpp"
#include "core/task_runtime.hpp"

namespace {

void say(const char* line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fprintf(stdout, "%s\n", line);
    std::fflush(stdout);
}

class ProbeApp final : public kestrune::AppControl {
public:
    void exit(int code) override { std::_Exit(code); }
};

}  // namespace

int main(int argc, char** argv) {
    using namespace kestrune;
    if (argc != 6 || !std::freopen(argv[5], "w", stderr)) return 2;
    UpdaterSettings settings;
    settings.endpoints = {argv[1], argv[2]};
    settings.pubkey = argv[3];
    const std::size_t limit = std::strtoull(argv[4], nullptr, 10);

    StartupSteps steps;
    steps.init_database = [] { return Status{}; };
    steps.spawn_collection_thread = [](std::shared_ptr<AppControl>) {
        std::thread([] {
            for (;;) {
                say("collection tick");
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        }).detach();
    };
    steps.check_for_update_at_start = [&](std::shared_ptr<AppControl>) {
        TaskRuntime::shared().spawn_blocking(
            [settings, limit] {
                run_update_check([&]() -> Result<Updater> {
                    auto services = system_updater_services();
                    if (!services) return fail(services.error());
                    services->max_package_bytes = limit;
                    return Updater::create(settings, "2.0.43", std::move(*services));
                });
                say("check ended");
            },
            [](auto) {});
    };
    if (!setup_app(std::make_shared<ProbeApp>(), steps)) return 1;
    for (;;) ::pause();
}
