// Test program (never the product): serves the embedded pages and the real
// dispatcher on 127.0.0.1 for browser tests, with fake window and opener
// hosts. Every request needs its window's random token (constant-time
// compare), an exact Host and, when given, an exact Origin; no CORS headers.
//
// Prints one JSON line {"port": P, "windows": {label: entry URL}} and serves
// until its standard input closes. `--api-base URL` points the account
// commands at a stand-in of the service (tests/remote/kestrune_service_stub).
// With KESTRUNE_PLATFORM_FIXTURE set, the machine it names is collected once
// (events and inventory) before that line. A line "collect" on standard input
// runs one more event-log pass over the machine and answers "collected" or
// "collect failed: {error}".
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <httplib.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/app_context.hpp"
#include "app/asset_resolution.hpp"
#include "app/asset_table.hpp"
#include "app/permissions.hpp"
#include "app/service_api.hpp"
#include "app/shell_dispatch.hpp"
#include "collect/start_collection.hpp"
#include "core/encoding.hpp"
#include "database/spine/init_database.hpp"
#include "database/spine/memory_after_work.hpp"
#include "platform/memory.hpp"
#include "shell/bridge_message.hpp"
#include "shell/bridge_router.hpp"
#include "shell/bridge_script.hpp"

namespace kestrune {
namespace {

using nlohmann::json;

void say(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// A window that keeps its state in memory and reports each request.
class FakeWindow final : public WindowControl {
public:
    explicit FakeWindow(std::string label) : label_(std::move(label)) {}

    const std::string& label() const override { return label_; }
    Result<bool> is_maximized() override {
        std::lock_guard lock(mutex_);
        return maximized_;
    }
    Status maximize() override { return set_maximized(true, "maximize"); }
    Status unmaximize() override { return set_maximized(false, "unmaximize"); }
    Status minimize() override { return note("minimize"); }
    Status close() override { return note("close"); }
    Status set_position(std::int32_t x, std::int32_t y) override {
        return note("position " + std::to_string(x) + "," + std::to_string(y));
    }
    Status set_size(std::uint32_t w, std::uint32_t h) override {
        return note("size " + std::to_string(w) + "x" + std::to_string(h));
    }
    Result<std::optional<MonitorGeometry>> current_monitor() override {
        return std::optional<MonitorGeometry>(MonitorGeometry{0, 0, 1920, 1080});
    }

private:
    Status set_maximized(bool value, const char* what) {
        {
            std::lock_guard lock(mutex_);
            maximized_ = value;
        }
        return note(what);
    }
    Status note(const std::string& what) {
        say("window " + label_ + " " + what);
        return {};
    }

    std::string label_;
    std::mutex mutex_;
    bool maximized_ = false;
};

class FakeApp final : public AppControl {
public:
    void exit(int code) override {
        say("exit " + std::to_string(code));
        std::fflush(stdout);
        std::_Exit(code);
    }
};

class FakeOpener final : public Opener {
public:
    Status open_url(const std::string& url) override {
        say("open_url " + url);
        return {};
    }
};

// One window's page: answers wait in the request that carried the call,
// callbacks wait in a queue that the page polls.
class WindowPage final : public Page {
public:
    explicit WindowPage(std::string label)
        : label_(std::move(label)), window_(std::make_shared<FakeWindow>(label_)) {}

    const std::string& window_label() const override { return label_; }
    bool is_app_origin() const override { return true; }
    std::shared_ptr<WindowControl> window() override { return window_; }

    std::future<std::string> expect_reply(std::uint64_t id) {
        std::lock_guard lock(mutex_);
        return replies_[id].get_future();
    }
    void reply(std::uint64_t id, bool ok, const std::string& value) override {
        std::lock_guard lock(mutex_);
        const auto it = replies_.find(id);
        if (it == replies_.end()) return;
        it->second.set_value(R"({"ok":)" + std::string(ok ? "true" : "false") + R"(,"value":)" + value + "}");
        replies_.erase(it);
    }
    void call(std::uint64_t callback, const std::string& payload) override {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(R"({"callback":)" + std::to_string(callback) + R"(,"payload":)" + payload + "}");
        }
        arrived_.notify_all();
    }
    void begin_window_drag(bool) override {}

    // Waits a while for callbacks; answers a JSON array (maybe empty).
    std::string take_calls(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, wait, [&] { return !calls_.empty(); });
        std::string out = "[";
        for (std::size_t i = 0; i < calls_.size(); ++i) out += (i ? "," : "") + calls_[i];
        calls_.clear();
        return out + "]";
    }

private:
    std::string label_;
    std::shared_ptr<FakeWindow> window_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::map<std::uint64_t, std::promise<std::string>> replies_;
    std::deque<std::string> calls_;
};

std::string random_token() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) std::abort();
    return hex_lower(bytes);
}

bool same_secret(const std::string& given, const std::string& expected) {
    return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

std::string cookie_value(const httplib::Request& request, const std::string& name) {
    const std::string cookies = request.get_header_value("Cookie");
    std::size_t at = 0;
    while (at < cookies.size()) {
        std::size_t end = cookies.find(';', at);
        if (end == std::string::npos) end = cookies.size();
        std::string pair = cookies.substr(at, end - at);
        pair.erase(0, pair.find_first_not_of(' '));
        if (pair.starts_with(name + "=")) return pair.substr(name.size() + 1);
        at = end + 1;
    }
    return {};
}

// Places the bridge before the page's first script.
std::string with_bridge(std::string html, const std::string& token) {
    const std::string post =
        "text => fetch('/__kestrune/invoke', {method: 'POST', headers: {'Content-Type': 'application/json', "
        "'X-Kestrune-Token': " + json(token).dump() + "}, body: text})"
        ".then(r => r.ok ? r.json() : Promise.reject('bridge error: HTTP ' + r.status))"
        ".then(a => window.__KESTRUNE__.__reply(JSON.parse(text).id, a.ok, a.value),"
        " e => window.__KESTRUNE__.__reply(JSON.parse(text).id, false, String(e)))";
    std::string script = bridge_script(post, false);
    // Callbacks (events) arrive by long polling.
    script += "(function poll() { fetch('/__kestrune/calls', {headers: {'X-Kestrune-Token': " + json(token).dump() +
              "}}).then(r => r.json()).then(calls => { for (const c of calls) window.__KESTRUNE__.__call(c.callback, "
              "c.payload); poll(); }, () => setTimeout(poll, 1000)); })();\n";
    std::size_t at = html.find("<head");
    at = at == std::string::npos ? 0 : html.find('>', at);
    at = at == std::string::npos ? 0 : at + 1;
    html.insert(at, "<script>" + script + "</script>");
    return html;
}

}  // namespace
}  // namespace kestrune

int main(int argc, char** argv) {
    using namespace kestrune;
    std::signal(SIGPIPE, SIG_IGN);
    platform::configure_heap();  // as the product starts
    if (argc == 3 && std::string(argv[1]) == "--api-base") {
        remote::HttpClientOptions direct;
        direct.proxies = remote::ProxySettings{};  // the stand-in is on this machine
        set_service_api(std::make_shared<remote::ServiceApi>(argv[2], direct));
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: kestrune_test_server [--api-base URL]\n");
        return 2;
    }
    // Storage as the product's start-up leaves it, so preference commands work.
    if (Status ready = init_database(); !ready) {
        std::fprintf(stderr, "Startup failed: %s\n", ready.error().text().c_str());
        return 1;
    }
    static const AppContext context = build_app_context();
    static const AppPermissions permissions;
    static FakeOpener opener;
    BridgeRouter router(permissions, opener, dispatch_shell_invocation, std::make_shared<FakeApp>(),
                        {context.identity.product_name, context.identity.version, context.identity.identifier},
                        release_memory_after_work);

    // The collection thread's own jobs, run here instead of on its schedule;
    // stored rows are announced to the pages as the product announces them.
    const CollectionJobs jobs = machine_collection_jobs([&router] { router.events().emit("database-changed", "null"); });
    bool channels_ready = false;
    if (std::getenv("KESTRUNE_PLATFORM_FIXTURE")) {
        for (const auto* job : {&jobs.init_channel_list, &jobs.run_heartbeat_pass, &jobs.run_sweep}) {
            if (Status done = (*job)(); !done) {
                std::fprintf(stderr, "Collecting the machine failed: %s\n", done.error().text().c_str());
                return 1;
            }
        }
        channels_ready = true;
    }

    struct Window {
        std::string token;
        std::shared_ptr<WindowPage> page;
    };
    std::map<std::string, Window> windows;  // by label; fixed before serving
    for (const WindowConfig& config : context.windows)
        windows[config.label] = {random_token(), std::make_shared<WindowPage>(config.label)};

    httplib::Server server;
    // A command holds its request until it is answered, as a long poll does:
    // enough threads that slow queries never keep a page's files waiting.
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    // Answers go out at once instead of waiting on delayed acknowledgements.
    server.set_tcp_nodelay(true);
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    const std::string host = "127.0.0.1:" + std::to_string(port);
    const std::string origin = "http://" + host;

    const auto window_of = [&](const std::string& token) -> Window* {
        Window* found = nullptr;
        for (auto& [label, window] : windows)
            if (same_secret(token, window.token)) found = &window;
        return found;
    };
    const auto refuse = [](httplib::Response& response, int status, const std::string& why) {
        response.status = status;
        response.set_content(why + "\n", "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    };

    // Every request: exact Host, exact Origin when present, a window's token.
    server.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response& response) {
        if (request.get_header_value("Host") != host) return refuse(response, 421, "wrong host");
        if (request.has_header("Origin") && request.get_header_value("Origin") != origin)
            return refuse(response, 403, "wrong origin");
        std::string token = request.get_header_value("X-Kestrune-Token");
        if (token.empty()) token = request.get_param_value("kestrune_token");
        if (token.empty()) token = cookie_value(request, "kestrune_token");
        if (!window_of(token)) return refuse(response, 403, "missing or wrong token");
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server.Post("/__kestrune/invoke", [&](const httplib::Request& request, httplib::Response& response) {
        if (!request.get_header_value("Content-Type").starts_with("application/json")) {
            response.status = 415;
            return;
        }
        Window* window = window_of(request.get_header_value("X-Kestrune-Token"));
        if (!window) {
            response.status = 403;
            return;
        }
        // Read as the product's bridge reads it: over the size limit it is
        // refused unread, and every message with an id gets an answer.
        BridgeMessage message = read_bridge_message(request.body);
        if (!message.id) {
            router.handle(window->page, std::move(message));  // drops it, and gives a large one's memory back
            response.status = 400;
            return;
        }
        auto answer = window->page->expect_reply(*message.id);
        router.handle(window->page, std::move(message));
        if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            response.status = 504;
            return;
        }
        response.set_content(answer.get(), "application/json");
    });

    server.Get("/__kestrune/calls", [&](const httplib::Request& request, httplib::Response& response) {
        Window* window = window_of(request.get_header_value("X-Kestrune-Token"));
        if (!window) {
            response.status = 403;
            return;
        }
        response.set_content(window->page->take_calls(std::chrono::seconds(20)), "application/json");
    });

    server.Get(R"(/.*)", [&](const httplib::Request& request, httplib::Response& response) {
        std::string token = request.get_param_value("kestrune_token");
        if (!token.empty())
            response.set_header("Set-Cookie", "kestrune_token=" + token + "; Path=/; HttpOnly; SameSite=Strict");
        else
            token = cookie_value(request, "kestrune_token");
        // The raw target, so that percent escapes are decoded once, by the resolver.
        const std::string target = request.target.substr(0, request.target.find('?'));
        auto asset = resolve_asset(app_assets(), target);
        if (!asset) {
            response.status = 404;
            response.set_content(asset.error().text() + "\n", "text/plain; charset=utf-8");
            return;
        }
        response.set_header("X-Content-Type-Options", "nosniff");
        std::string body(asset->body.begin(), asset->body.end());
        if (asset->content_type.starts_with("text/html")) {
            response.set_header("Cache-Control", "no-store");
            body = with_bridge(std::move(body), token);
        }
        response.set_content(body, asset->content_type.c_str());
    });

    json entries;
    for (const WindowConfig& config : context.windows) {
        const std::string path = config.url == "index.html" ? "/" : "/" + config.url;
        entries[config.label] = origin + path + "?kestrune_token=" + windows[config.label].token;
    }
    say(json{{"port", port}, {"windows", entries}}.dump());

    std::thread([&server, &jobs, channels_ready]() mutable {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line != "collect") continue;
            Status done = channels_ready ? Status{} : jobs.init_channel_list();
            channels_ready = channels_ready || done.has_value();
            if (done) done = jobs.run_heartbeat_pass();
            say(done ? "collected" : "collect failed: " + done.error().text());
        }
        server.stop();
    }).detach();
    server.listen_after_bind();
    std::fflush(stdout);
    std::_Exit(0);
}
