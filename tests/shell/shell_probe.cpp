// Test program (never the product): the real shell and window commands over
// test pages. Each page asks for scripts to run; they come from standard
// input as "<window label> <script>" lines, and every outcome is written to
// standard output as "report <label> <JSON>".
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/app_context.hpp"
#include "app/permissions.hpp"
#include "app/startup.hpp"
#include "app/shell_dispatch.hpp"
#include "shell/run_shell.hpp"

namespace kestrune {
const AssetTable& probe_assets();
}

namespace {

// One queue of scripts per window label. The input thread pushes, and a thread per page request
// blocks in pop until its own window has a script, so scripts may arrive before or after the page
// asks.
class ScriptQueues {
public:
    void push(const std::string& label, std::string script) {
        {
            std::lock_guard lock(mutex_);
            queues_[label].push_back(std::move(script));
        }
        // All waiters share one condition, whatever their label. Waking just one could pick a
        // thread of the other window, and the script would lie there unnoticed.
        ready_.notify_all();
    }
    std::string pop(const std::string& label) {
        std::unique_lock lock(mutex_);
        // The lookup creates an empty queue for a label not seen before, which is why it must run
        // under the lock.
        ready_.wait(lock, [&] { return !queues_[label].empty(); });
        std::string script = std::move(queues_[label].front());
        queues_[label].pop_front();
        return script;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::map<std::string, std::deque<std::string>> queues_;
};

// Lines come from several threads: the lock keeps them whole, and the flush sends each at once,
// since output to a pipe is otherwise held back in a buffer.
void say(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main() {
    using namespace kestrune;
    std::signal(SIGPIPE, SIG_IGN);
    static ScriptQueues queues;
    std::thread([] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const std::size_t blank = line.find(' ');
            // Split at the first blank only, so the script keeps its own: "main a = 1" gives
            // "main" and "a = 1". A line without a blank is skipped.
            if (blank != std::string::npos) queues.push(line.substr(0, blank), line.substr(blank + 1));
        }
    }).detach();

    static const AppContext context = build_app_context();
    static const AppPermissions permissions;
    const InvokeHandler invoke = [](ShellInvocation& call) {
        const std::string label = call.window->label();
        if (call.command == "probe_next") {
            say("next " + label);
            // pop may block for long, so it runs off the calling thread. The call moves into the
            // new thread because this handler returns before the answer is given.
            std::thread([call = std::move(call), label]() {
                call.respond(true, nlohmann::json(queues.pop(label)).dump());
            }).detach();
            return true;
        }
        if (call.command == "probe_report") {
            const auto args = nlohmann::json::parse(call.args_json);
            say("report " + label + " " + args.at("outcome").dump());
            call.respond(true, "null");
            return true;
        }
        // Other commands take the real dispatch path, so the tests see its answers and refusals.
        return dispatch_shell_invocation(call);
    };
    const ShellConfig config = shell_config(context, probe_assets(), permissions, invoke,
                                            [](std::shared_ptr<AppControl>) {
                                                say("setup");
                                                return Status{};
                                            });
    const int code = run_shell(config);
    say("loop ended");
    // Ends without running static destructors: detached threads may still be waiting on `queues`,
    // which must not be destroyed under them.
    std::_Exit(code);
}
