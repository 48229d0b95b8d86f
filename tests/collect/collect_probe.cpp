// Test program (never the product): the product's start-up of storage and
// collection, without windows, over the machine that KESTRUNE_PLATFORM_FIXTURE
// names. Writes "ready" once collection has started. Each line on standard
// input names a command without arguments (get_alert_data), answered through
// the product's command table as one line "answer {ok} {JSON}"; the end of
// input ends the process.
//
// "--stop-after-window=N" arms the pass's cut point: right after a pass
// commits its N-th window, and before that window's marks are stored, the
// probe writes "stopped after window N" and waits there to be killed.
//
// "--record-syncs=FILE" writes to FILE, after every sync of event_logs.db-wal,
// the log's size then: what of it a power loss would leave at worst.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "app/dispatcher.hpp"
#include "collect/heartbeat/window_committed_hook.hpp"
#include "collect/start_collection.hpp"
#include "database/spine/init_database.hpp"
#include "sync_tracking_vfs.hpp"

namespace {

std::size_t stop_after_window = 0;

void say(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void stop_here(std::size_t window) {
    if (window != stop_after_window) return;
    say("stopped after window " + std::to_string(window));
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kestrune;
    std::signal(SIGPIPE, SIG_IGN);
    const std::string stop_flag = "--stop-after-window=";
    const std::string syncs_flag = "--record-syncs=";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with(stop_flag)) stop_after_window = std::stoul(arg.substr(stop_flag.size()));
        if (arg.starts_with(syncs_flag))
            testing::install_sync_tracking_vfs("event_logs.db-wal", arg.substr(syncs_flag.size()));
    }
    if (stop_after_window > 0) arm_window_committed_hook(stop_here);

    if (Status ready = init_database(); !ready) {
        std::fprintf(stderr, "Startup failed: %s\n", ready.error().text().c_str());
        return 1;
    }
    start_collection_thread();
    say("ready");

    for (std::string command; std::getline(std::cin, command);) {
        auto answer = std::make_shared<std::promise<std::string>>();
        Invocation invocation;
        invocation.command = command;
        invocation.arguments = nlohmann::json::object();
        invocation.respond = Responder([answer](bool ok, std::string text) {
            answer->set_value(std::string(ok ? "true " : "false ") + text);
        });
        if (!invoke_handler(invocation)) {
            say("answer false \"unknown command\"");
            continue;
        }
        say("answer " + answer->get_future().get());
    }
    std::fflush(stdout);
    std::_Exit(0);
}
