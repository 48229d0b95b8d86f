// The GTK shell under a virtual display with a real window manager: windows,
// the bridge, the window commands and the navigation lock, as a user sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "child_process.hpp"
#include "database/spine/init_database.hpp"
#include "database/preferences/preferences.hpp"
#include "fakes/closed_port.hpp"
#include "fakes/scoped_env.hpp"
#include "virtual_display.hpp"

namespace kestrune::testing {
namespace {

using namespace std::chrono_literals;

// The longest wait for anything the windows should do. A busy machine is
// slow, not wrong: only a hang runs into it, so it is far above any time a
// step takes under load.
constexpr std::chrono::milliseconds kPatience = 120s;

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class ShellWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xvfb_installed()) GTEST_SKIP() << "Xvfb is not installed";
        display_ = VirtualDisplay::start();
        ASSERT_TRUE(display_) << "the virtual display did not start";
        std::filesystem::create_directories(KESTRUNE_TEST_OUTPUT_DIR);
    }

    std::vector<std::string> environment() const {
        // No desktop handlers: a link handed to the desktop must not start a real browser here.
        const std::string no_apps = std::string(KESTRUNE_TEST_OUTPUT_DIR) + "/no-applications";
        return {display_->environment(), "WAYLAND_DISPLAY=", "GDK_BACKEND=x11", "NO_AT_BRIDGE=1",
                "WEBKIT_DISABLE_COMPOSITING_MODE=1", "XDG_RUNTIME_DIR=" + runtime_dir(),
                "XDG_DATA_DIRS=" + no_apps, "XDG_DATA_HOME=" + no_apps};
    }

    // The product keeps its database and key in the test's own folders.
    std::vector<std::string> product_environment() const {
        const std::string data = std::string(KESTRUNE_TEST_OUTPUT_DIR) + "/product-data";
        std::filesystem::create_directories(data);
        auto env = environment();
        env.push_back("LOCALAPPDATA=" + data);
        env.push_back("KESTRUNE_CREDENTIAL_DIR=" + data + "/credentials");
        return env;
    }

    static std::string runtime_dir() {
        const std::string dir = std::string(KESTRUNE_TEST_OUTPUT_DIR) + "/runtime";
        std::filesystem::create_directories(dir);
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        return dir;
    }

    void start_probe() {
        probe_ = std::make_unique<ChildProcess>(std::vector<std::string>{KESTRUNE_SHELL_PROBE}, environment());
        ASSERT_TRUE(probe_->started());
        // The two pages load side by side and ask in either order.
        bool main = false, alert = false;
        while (!(main && alert)) {
            auto line = probe_->read_line(kPatience);
            ASSERT_TRUE(line) << "the pages never asked for work (main " << main << ", alert " << alert << ")";
            main = main || *line == "next main";
            alert = alert || *line == "next utility-alert";
        }
    }

    // Reads the probe's lines until one equals `expected` (or starts with it
    // when `prefix`); answers the rest of that line.
    std::optional<std::string> await_line(const std::string& expected, bool prefix = false,
                                          std::chrono::milliseconds timeout = kPatience) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            auto line = probe_->read_line(std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()));
            if (!line) return std::nullopt;
            if (prefix ? line->starts_with(expected) : *line == expected) return line->substr(expected.size());
        }
        return std::nullopt;
    }

    // Runs a script in a page and answers its reported outcome.
    std::string run(const std::string& label, const std::string& script) {
        probe_->write_line(label + " " + script);
        return await_line("report " + label + " ", true).value_or("<no report>");
    }

    std::string xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        return run_and_read(args, environment());
    }

    std::string window(const std::string& title, bool visible_only = true) {
        std::vector<std::string> args{"search"};
        if (visible_only) args.push_back("--onlyvisible");
        args.insert(args.end(), {"--name", "^" + title + "$"});
        args.insert(args.begin(), "xdotool");
        // A search dies with an X error when a window vanishes while it walks
        // the tree, which would read as "not found": ask again instead.
        for (int attempt = 0; attempt < 5; ++attempt) {
            ChildProcess search(args, environment(), true, true);
            std::string first;
            bool x_error = false;
            while (auto line = search.read_line(kPatience)) {
                if (line->starts_with("X Error")) x_error = true;
                if (first.empty()) first = *line;
            }
            if (!x_error) return first;
            std::this_thread::sleep_for(100ms);
        }
        ADD_FAILURE() << "every search for " << title << " ended in an X error";
        return {};
    }

    Geometry geometry(const std::string& id) {
        std::map<std::string, int> values;
        std::istringstream lines(xdotool({"getwindowgeometry", "--shell", id}));
        for (std::string line; std::getline(lines, line);) {
            const std::size_t eq = line.find('=');
            if (eq != std::string::npos) values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
        }
        return {values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
    }

    // Window state changes arrive asynchronously: poll for them.
    bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kPatience) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition()) return true;
            std::this_thread::sleep_for(100ms);
        }
        return condition();
    }

    // Presses the primary button at (x, y), moves by (dx, dy) in steps, releases.
    void drag(int x, int y, int dx, int dy) {
        xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
        xdotool({"mousedown", "1"});
        std::this_thread::sleep_for(300ms);  // the press travels to the page and back
        for (int step = 1; step <= 10; ++step) {
            xdotool({"mousemove", std::to_string(x + dx * step / 10), std::to_string(y + dy * step / 10)});
            std::this_thread::sleep_for(30ms);
        }
        xdotool({"mouseup", "1"});
    }

    void screenshot(const std::string& id, const std::string& name) {
        run_and_read({"import", "-window", id, std::string(KESTRUNE_TEST_OUTPUT_DIR) + "/" + name + ".png"},
                     environment());
    }

    // The colour at (x, y) of a window, as upper-case hex ("ECF0FA").
    std::string pixel(const std::string& id, int x, int y) {
        const std::string shot = std::string(KESTRUNE_TEST_OUTPUT_DIR) + "/pixel-probe.png";
        run_and_read({"import", "-window", id, shot}, environment());
        std::string hex = run_and_read(
            {"convert", shot, "-format", "%[hex:p{" + std::to_string(x) + "," + std::to_string(y) + "}]\\n", "info:"},
            environment());
        return hex.substr(0, 6);
    }

    void double_click(int x, int y) {
        xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
        xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    }

    std::unique_ptr<VirtualDisplay> display_;
    std::unique_ptr<ChildProcess> probe_;
};

TEST_F(ShellWindowTest, ProductOpensBothWindowsWithTitlesAndSizes) {
    ChildProcess product({KESTRUNE_PRODUCT}, product_environment());
    ASSERT_TRUE(product.started());
    std::string main, alert;
    ASSERT_TRUE(eventually([&] { return !(main = window("Main App")).empty() && !(alert = window("Alert Monitor")).empty(); }));
    ASSERT_TRUE(eventually([&] { return geometry(main).width == 800 && geometry(alert).width == 300; }));
    EXPECT_EQ(geometry(main).height, 600);
    EXPECT_EQ(geometry(alert).height, 400);
    // The main page is ready once its title row shows the default theme's navigation colour there.
    std::string row;
    ASSERT_TRUE(eventually([&] { return (row = pixel(main, 620, 20)) == "ECF0FA"; }, 30s))
        << "the main page never drew its title row: " << row;
    screenshot(main, "product-main");
    screenshot(alert, "product-alert");

    // The front end's title row is a drag region: an empty spot of it moves
    // the window. Nothing tells when the page has loaded, so drag until it does.
    const Geometry before = geometry(main);
    EXPECT_TRUE(eventually([&] {
        const Geometry now = geometry(main);
        if (now.x > before.x + 100 && now.y > before.y + 60) return true;
        drag(now.x + 620, now.y + 20, 150, 100);
        return false;
    })) << "before " << before.x << "," << before.y << " after " << geometry(main).x << "," << geometry(main).y;
}

TEST_F(ShellWindowTest, ProductShowsTheStoredDarkThemeInBothWindows) {
    // The theme is a preference in the encrypted store: write it where the product will look.
    const std::string data = std::string(KESTRUNE_TEST_OUTPUT_DIR) + "/product-dark-data";
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    {
        ScopedEnv app_data("LOCALAPPDATA", data);
        ScopedEnv credentials("KESTRUNE_CREDENTIAL_DIR", data + "/credentials");
        ASSERT_TRUE(init_database().has_value());
        ASSERT_TRUE(save_user_preference("THEME", "magenta-dark").has_value());
    }
    auto env = environment();
    env.push_back("LOCALAPPDATA=" + data);
    env.push_back("KESTRUNE_CREDENTIAL_DIR=" + data + "/credentials");
    ChildProcess product({KESTRUNE_PRODUCT}, env);
    ASSERT_TRUE(product.started());
    std::string main, alert;
    ASSERT_TRUE(eventually([&] { return !(main = window("Main App")).empty() && !(alert = window("Alert Monitor")).empty(); }));
    // The pages load the preferences, then the theme fades in: wait for the dark canvas.
    const std::string shot = std::string(KESTRUNE_TEST_OUTPUT_DIR) + "/product-main-dark.png";
    const auto canvas_pixel = [&] {
        screenshot(main, "product-main-dark");
        return run_and_read({"convert", shot, "-format", "%[hex:p{400,400}]\\n", "info:"}, environment());
    };
    std::string pixel;
    EXPECT_TRUE(eventually([&] { return (pixel = canvas_pixel()) == "260429\n"; })) << pixel;
    screenshot(alert, "product-alert-dark");
}

// Pixels of each exact colour in a screenshot, from ImageMagick's histogram.
std::map<std::string, long> colour_pixels(const std::string& shot, const std::vector<std::string>& hexes,
                                          const std::vector<std::string>& environment) {
    std::map<std::string, long> counts;
    for (const auto& hex : hexes) counts[hex] = 0;
    std::istringstream lines(run_and_read({"convert", shot, "-format", "%c", "histogram:info:-"}, environment));
    for (std::string line; std::getline(lines, line);) {
        for (const auto& hex : hexes)
            if (line.find(" #" + hex + " ") != std::string::npos) counts[hex] = std::atol(line.c_str());
    }
    return counts;
}

TEST_F(ShellWindowTest, ProductDashboardDrawsTheChartsOfTheCollectedMachine) {
    const std::string data = std::string(KESTRUNE_TEST_OUTPUT_DIR) + "/product-dashboard-data";
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    auto env = environment();
    env.push_back("LOCALAPPDATA=" + data);
    env.push_back("KESTRUNE_CREDENTIAL_DIR=" + data + "/credentials");
    env.push_back("KESTRUNE_PLATFORM_FIXTURE=" KESTRUNE_SAMPLE_MACHINE);
    ChildProcess product({KESTRUNE_PRODUCT}, env);
    ASSERT_TRUE(product.started());
    std::string main;
    ASSERT_TRUE(eventually([&] { return !(main = window("Main App")).empty(); }, 30s));
    // The product collects the machine a few seconds after start, and the charts
    // pick the rows up at their next refresh (every 30 s): wait for the bars of
    // the first charts in the default theme's first three palette colours.
    const std::string shot = std::string(KESTRUNE_TEST_OUTPUT_DIR) + "/product-dashboard.png";
    const std::vector<std::string> palette{"5B8FFF", "69E141", "E14169"};
    std::map<std::string, long> pixels;
    EXPECT_TRUE(eventually([&] {
        screenshot(main, "product-dashboard");
        pixels = colour_pixels(shot, palette, environment());
        return std::ranges::all_of(pixels, [](const auto& entry) { return entry.second > 500; });
    }, 120s)) << ::testing::PrintToString(pixels);
}

TEST_F(ShellWindowTest, ProductStopsWithOneLineWhenTheKeyStoreDeniesTheKey) {
    // The credential folder lies below a plain file, so the store cannot be read or written.
    const std::string blocker = std::string(KESTRUNE_TEST_OUTPUT_DIR) + "/not-a-folder";
    std::ofstream(blocker) << "x";
    auto env = product_environment();
    env.push_back("KESTRUNE_CREDENTIAL_DIR=" + blocker + "/credentials");
    ChildProcess product({KESTRUNE_PRODUCT}, env, true, true);
    ASSERT_TRUE(product.started());
    std::vector<std::string> lines;
    while (auto line = product.read_line(kPatience)) lines.push_back(*line);
    const auto code = product.wait(kPatience);
    ASSERT_TRUE(code);
    EXPECT_NE(*code, 0);
    int startup_failed = 0;
    for (const std::string& line : lines) startup_failed += line.starts_with("Startup failed: ") ? 1 : 0;
    EXPECT_EQ(startup_failed, 1) << ::testing::PrintToString(lines);
    for (const std::string& line : lines) EXPECT_EQ(line.find("[Sweep]"), std::string::npos) << line;
}

TEST_F(ShellWindowTest, ProductOfflineWritesOneUpdateFailureAndWorksOn) {
    // Every HTTPS request goes through a proxy that nothing listens on, so no update endpoint is reachable.
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(closed_loopback_port());
    auto env = product_environment();
    env.push_back(std::string("KESTRUNE_PLATFORM_FIXTURE=") + KESTRUNE_SAMPLE_MACHINE);
    for (const char* name : {"https_proxy=", "HTTPS_PROXY=", "http_proxy=", "HTTP_PROXY="}) env.push_back(name + nowhere);
    env.insert(env.end(), {"no_proxy=", "NO_PROXY=", "all_proxy=", "ALL_PROXY="});

    ChildProcess product({KESTRUNE_PRODUCT}, env, true, true);
    ASSERT_TRUE(product.started());
    // The collection thread's first sweep comes seconds after the check has ended.
    std::vector<std::string> lines;
    bool swept = false;
    while (!swept) {
        auto line = product.read_line(60s);
        ASSERT_TRUE(line) << "no sweep; lines so far: " << ::testing::PrintToString(lines);
        lines.push_back(*line);
        swept = line->starts_with("[Sweep] Completed in ");
    }
    int failures = 0;
    for (const std::string& line : lines) {
        failures += line.starts_with("Update check failed: no update endpoint gave a usable answer: ") ? 1 : 0;
        EXPECT_FALSE(line.starts_with("New version found: ")) << line;
    }
    EXPECT_EQ(failures, 1) << ::testing::PrintToString(lines);
    std::ofstream output(std::string(KESTRUNE_TEST_OUTPUT_DIR) + "/product-offline-output.txt");
    for (const std::string& line : lines) output << line << "\n";

    // Both windows are there and the main one still answers the pointer.
    std::string main, alert;
    ASSERT_TRUE(eventually([&] { return !(main = window("Main App")).empty() && !(alert = window("Alert Monitor")).empty(); }, 30s));
    EXPECT_FALSE(product.wait(0ms)) << "the product ended";
    screenshot(main, "product-main-offline");
    const Geometry before = geometry(main);
    drag(before.x + 620, before.y + 20, 150, 100);
    EXPECT_TRUE(eventually([&] { return geometry(main).x > before.x + 100; }));
}

TEST_F(ShellWindowTest, CommandsRoundTripFromBothPages) {
    ASSERT_NO_FATAL_FAILURE(start_probe());
    EXPECT_EQ(run("main", "invoke('is_maximized')"), R"({"ok":true,"value":false})");
    EXPECT_EQ(run("utility-alert", "invoke('get_snap_targets').then(t => t.map(r => r.id).join())"),
              R"({"ok":true,"value":"left,right,top-left,top-right"})");
    EXPECT_EQ(run("main", "invoke('Close')"), R"({"ok":false,"value":"Command Close not found"})");
    EXPECT_EQ(run("main", "invoke('plugin:window|minimize')"),
              R"({"ok":false,"value":"Command plugin:window|minimize not allowed by ACL"})");
    EXPECT_EQ(run("main", "invoke('plugin:opener|open_url', {url: 'file:///etc/passwd'})"),
              R"({"ok":false,"value":"Not allowed to open url file:///etc/passwd"})");
    // Events: the alert page listens, the main page emits.
    EXPECT_EQ(run("utility-alert",
                  "invoke('plugin:event|listen', {event: 'database-changed', target: {kind: 'Any'}, "
                  "handler: __KESTRUNE__.transformCallback(e => { document.title = 'got ' + e.payload; })})"
                  ".then(id => typeof id)"),
              R"({"ok":true,"value":"number"})");
    EXPECT_EQ(run("main", "invoke('plugin:event|emit', {event: 'database-changed', payload: 7})"),
              R"({"ok":true,"value":null})");
    EXPECT_EQ(run("utility-alert", "new Promise(r => setTimeout(() => r(document.title), 300))"),
              R"({"ok":true,"value":"got 7"})");

    const std::string main = window("Main App");
    const std::string alert = window("Alert Monitor");
    ASSERT_FALSE(main.empty());
    ASSERT_FALSE(alert.empty());
    screenshot(main, "probe-main");
    screenshot(alert, "probe-alert");
}

// Half a surrogate pair has no UTF-8 form; the page's JSON text carries it as
// an escape. Every such call is answered, its text read as U+FFFD, and a call
// over the bridge's size limit is refused with the limit's text.
TEST_F(ShellWindowTest, EveryCallIsAnsweredWhateverItsText) {
    ASSERT_NO_FATAL_FAILURE(start_probe());
    // A call never answered settles as "silence" after 30 s, far beyond any answer's time.
    const auto answer = [&](const std::string& call) {
        return run("main", "Promise.race([" + call +
                               ".then(v => 'ok ' + JSON.stringify(v), e => 'refused ' + e), "
                               "new Promise(r => setTimeout(() => r('silence'), 30000))])");
    };
    const std::string unknown_tool = R"({"ok":true,"value":"refused unknown tool: no toolbox entry has this command and kind"})";
    EXPECT_EQ(answer(R"(invoke('run_tool_command', {raw: 'x\ud83d', toolType: 'GUI'}))"), unknown_tool);
    EXPECT_EQ(answer(R"(invoke('run_tool_command', {raw: '\ude00', toolType: 'GUI'}))"), unknown_tool);
    EXPECT_EQ(answer(R"(invoke('run_tool_command', {raw: '\u{1F600}'.slice(0, 1), toolType: 'GUI'}))"), unknown_tool);
    EXPECT_EQ(answer(R"(invoke('is_maximized', {ignored: '\ud83d'}))"), R"({"ok":true,"value":"ok false"})");
    EXPECT_EQ(answer(R"(invoke('plugin:opener|open_url', {url: 'https://example.org/\ud83d'}))"),
              "{\"ok\":true,\"value\":\"refused Not allowed to open url https://example.org/\xEF\xBF\xBD\"}");

    const std::string too_large = R"({"ok":true,"value":"refused invalid message: larger than 6208 KiB"})";
    // More UTF-16 units than the limit: the shell reads only the head.
    EXPECT_EQ(answer("invoke('is_maximized', {pad: 'a'.repeat(7 * 1024 * 1024)})"), too_large);
    // Fewer units, more UTF-8 bytes: the router measures the text.
    EXPECT_EQ(answer("invoke('is_maximized', {pad: '\\u00e9'.repeat(4 * 1024 * 1024)})"), too_large);
    // The page goes on as before.
    EXPECT_EQ(answer("invoke('is_maximized')"), R"({"ok":true,"value":"ok false"})");
}

TEST_F(ShellWindowTest, NavigationToAnotherOriginIsRefused) {
    ASSERT_NO_FATAL_FAILURE(start_probe());
    EXPECT_EQ(run("main", "location.href = 'http://127.0.0.1:9/elsewhere'; 'sent'"), R"({"ok":true,"value":"sent"})");
    // Were the navigation allowed, this page would be gone and never answer.
    EXPECT_EQ(run("main", "new Promise(r => setTimeout(() => r(location.origin + location.pathname), 500))"),
              R"({"ok":true,"value":"kestrune://localhost/"})");
    EXPECT_EQ(run("main", "document.getElementById('external').click(); location.pathname"),
              R"({"ok":true,"value":"/"})");
}

// Neither window has zoom hot keys: the page still receives the keys.
TEST_F(ShellWindowTest, ZoomKeysLeaveBothPagesAtTheirSize) {
    ASSERT_NO_FATAL_FAILURE(start_probe());
    for (const auto& [label, title] : {std::pair{"main", "Main App"}, std::pair{"utility-alert", "Alert Monitor"}}) {
        const std::string id = window(title);
        ASSERT_FALSE(id.empty()) << title;
        const std::string width = run(label, "innerWidth");
        run(label,
            "window.seen = []; addEventListener('keydown', e => e.ctrlKey && e.key.length == 1 && seen.push(e.key)); "
            "addEventListener('wheel', e => e.ctrlKey && seen.push('wheel')); 0");
        xdotool({"windowactivate", "--sync", id});
        const Geometry g = geometry(id);
        xdotool({"mousemove", "--sync", std::to_string(g.x + g.width / 2), std::to_string(g.y + g.height / 2)});
        xdotool({"key", "--clearmodifiers", "ctrl+plus", "ctrl+equal", "ctrl+KP_Add"});
        xdotool({"keydown", "ctrl", "click", "4", "click", "4", "keyup", "ctrl"});
        // Input arrives asynchronously: wait until all five reached the page.
        eventually([&] { return run(label, "seen.length") == R"({"ok":true,"value":5})"; });
        // The keys and the wheel did reach the page, and changed nothing.
        EXPECT_EQ(run(label, "seen.join()"), R"({"ok":true,"value":"+,=,+,wheel,wheel"})") << title;
        EXPECT_EQ(run(label, "innerWidth"), width) << title;
    }
}

// Neither window acts as a browser tab: reload, developer tools, print, find
// and history keys and the mouse's back button change nothing, while the page
// still receives the keys.
TEST_F(ShellWindowTest, BrowserKeysAndTheBackButtonLeaveThePageAsItIs) {
    ASSERT_NO_FATAL_FAILURE(start_probe());
    const std::string id = window("Main App");
    ASSERT_FALSE(id.empty());
    const std::string size = run("main", "innerWidth + 'x' + innerHeight");
    run("main",
        "window.kept = 'kept'; history.pushState({}, '', '/second'); window.seen = []; "
        "addEventListener('keydown', e => ['Control', 'Shift', 'Alt'].includes(e.key) || seen.push(e.key)); 0");
    xdotool({"windowactivate", "--sync", id});
    const Geometry g = geometry(id);
    xdotool({"mousemove", "--sync", std::to_string(g.x + g.width / 2), std::to_string(g.y + g.height / 2)});
    xdotool({"key", "--clearmodifiers", "F5", "ctrl+r", "ctrl+shift+r", "F12", "ctrl+shift+i", "ctrl+p", "ctrl+f",
             "alt+Left"});
    xdotool({"click", "8"});
    // Input arrives asynchronously: wait until every key reached the page.
    eventually([&] { return run("main", "seen.length") == R"({"ok":true,"value":8})"; });
    EXPECT_EQ(run("main", "seen.join()"), R"({"ok":true,"value":"F5,r,R,F12,I,p,f,ArrowLeft"})");
    // A reload would have lost the mark; a step back, the second address.
    EXPECT_EQ(run("main", "new Promise(r => setTimeout(() => r(kept + ' ' + location.pathname), 500))"),
              R"({"ok":true,"value":"kept /second"})");
    // Nothing opened beside the page or in its window (a docked inspector takes part of it).
    EXPECT_TRUE(window(".*(Inspector|Print|Find).*").empty()) << "a browser window opened";
    EXPECT_EQ(run("main", "innerWidth + 'x' + innerHeight"), size);
    screenshot(id, "probe-main-after-browser-keys");
}

// The context menu offers what a text field needs and nothing of a browser:
// none on the page itself (no Back, Reload or Inspect Element), and on a text
// field a short one, whose picture the test keeps.
TEST_F(ShellWindowTest, TheContextMenuHasOnlyTheEditEntriesOfATextField) {
    ASSERT_NO_FATAL_FAILURE(start_probe());
    const std::string id = window("Main App");
    ASSERT_FALSE(id.empty());
    const auto visible_windows = [&] {
        std::set<std::string> ids;
        std::istringstream lines(xdotool({"search", "--onlyvisible", "--name", ""}));
        for (std::string line; std::getline(lines, line);) ids.insert(line);
        return ids;
    };
    // The window that a right-click at (x, y) opens, if any: a menu opens at the pointer.
    const auto menu_after_right_click = [&](int x, int y) -> std::optional<Geometry> {
        const std::set<std::string> before = visible_windows();
        xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
        xdotool({"click", "3"});
        std::optional<Geometry> menu;
        eventually([&] {
            for (const std::string& shown : visible_windows()) {
                if (before.contains(shown)) continue;
                const Geometry g = geometry(shown);
                if (std::abs(g.x - x) <= 4 && std::abs(g.y - y) <= 4 && g.height > 20) menu = g;
            }
            return menu.has_value();
        }, 5s);
        return menu;
    };
    xdotool({"windowactivate", "--sync", id});
    const Geometry g = geometry(id);
    EXPECT_FALSE(menu_after_right_click(g.x + 400, g.y + 400)) << "a menu opened on the page";
    xdotool({"key", "Escape"});

    const std::string at = nlohmann::json::parse(run("main", "const f = document.getElementById('field')"
                                                             ".getBoundingClientRect(); "
                                                             "[Math.round(f.left + 20), Math.round(f.top + 8)].join()"))
                               .value("value", "");
    const int fx = g.x + std::atoi(at.c_str());
    const int fy = g.y + std::atoi(at.c_str() + at.find(',') + 1);
    const auto menu = menu_after_right_click(fx, fy);
    ASSERT_TRUE(menu) << "no menu on the text field";
    screenshot("root", "probe-text-field-menu");
    // Cut, Copy, Paste and Select All are four entries of some 25 pixels; the
    // browser's menu adds Delete, input methods and a Unicode entry at least.
    EXPECT_LT(menu->height, 150) << "a menu of " << menu->height << " pixels";
    xdotool({"key", "Escape"});
}

TEST_F(ShellWindowTest, WindowCommandsActOnTheCallingWindow) {
    ASSERT_NO_FATAL_FAILURE(start_probe());
    const std::string main = window("Main App");
    const std::string alert = window("Alert Monitor");
    ASSERT_FALSE(main.empty());
    ASSERT_FALSE(alert.empty());

    EXPECT_EQ(run("main", "invoke('maximize')"), R"({"ok":true,"value":null})");
    EXPECT_TRUE(eventually([&] { return geometry(main).width == 1920; }));
    EXPECT_EQ(run("main", "invoke('is_maximized')"), R"({"ok":true,"value":true})");
    EXPECT_EQ(run("utility-alert", "invoke('is_maximized')"), R"({"ok":true,"value":false})");
    EXPECT_EQ(geometry(alert).width, 300);

    EXPECT_EQ(run("main", "invoke('unmaximize')"), R"({"ok":true,"value":null})");
    EXPECT_TRUE(eventually([&] { return geometry(main).width == 800; }));
    EXPECT_EQ(run("main", "invoke('toggle_maximize')"), R"({"ok":true,"value":null})");
    EXPECT_TRUE(eventually([&] { return geometry(main).width == 1920; }));
    EXPECT_EQ(run("main", "invoke('toggle_maximize')"), R"({"ok":true,"value":null})");
    EXPECT_TRUE(eventually([&] { return geometry(main).width == 800; }));

    EXPECT_EQ(run("main", "invoke('snap_left')"), R"({"ok":true,"value":null})");
    EXPECT_TRUE(eventually([&] {
        const Geometry g = geometry(main);
        return g.x == 0 && g.y == 0 && g.width == 960 && g.height == 1080;
    })) << geometry(main).x << "," << geometry(main).y << " " << geometry(main).width << "x" << geometry(main).height;
    EXPECT_EQ(run("main", "invoke('snap_right')"), R"({"ok":true,"value":null})");
    EXPECT_TRUE(eventually([&] {
        const Geometry g = geometry(main);
        return g.x == 960 && g.y == 0 && g.width == 960;
    })) << geometry(main).x;
    screenshot(main, "probe-main-snapped-right");

    EXPECT_EQ(run("utility-alert", "invoke('minimize')"), R"({"ok":true,"value":null})");
    EXPECT_TRUE(eventually([&] { return window("Alert Monitor").empty(); }));
    EXPECT_FALSE(window("Main App").empty());

    // The answer races the window's end and may never reach the page.
    probe_->write_line("main invoke('close')");
    EXPECT_TRUE(eventually([&] { return window("Main App", false).empty(); }));
    EXPECT_FALSE(window("Alert Monitor", false).empty()) << "closing the main window closed the alert window";
}

TEST_F(ShellWindowTest, DragOnTheTitleRowMovesTheWindow) {
    ASSERT_NO_FATAL_FAILURE(start_probe());
    const std::string main = window("Main App");
    ASSERT_FALSE(main.empty());
    const Geometry before = geometry(main);
    drag(before.x + 60, before.y + 20, 150, 100);
    EXPECT_TRUE(eventually([&] {
        const Geometry after = geometry(main);
        return after.x > before.x + 100 && after.y > before.y + 60;
    })) << "before " << before.x << "," << before.y << " after " << geometry(main).x << "," << geometry(main).y;

    // A press on the button inside the title row ("--app-region: no-drag") is not a drag.
    const Geometry placed = geometry(main);
    const std::string spot = run("main", "const b = document.getElementById('plain').getBoundingClientRect(); "
                                         "[Math.round(b.left + 5), Math.round(b.top + 5)].join()");
    const std::string at = nlohmann::json::parse(spot).value("value", "");
    const std::size_t comma = at.find(',');
    ASSERT_NE(comma, std::string::npos) << spot;
    const int bx = placed.x + std::atoi(at.c_str());
    const int by = placed.y + std::atoi(at.c_str() + comma + 1);
    xdotool({"mousemove", "--sync", std::to_string(bx), std::to_string(by)});
    xdotool({"mousedown", "1"});
    std::this_thread::sleep_for(300ms);
    xdotool({"mousemove", std::to_string(bx + 150), std::to_string(by + 100)});
    std::this_thread::sleep_for(300ms);
    xdotool({"mouseup", "1"});
    const Geometry still = geometry(main);
    EXPECT_EQ(still.x, placed.x);
    EXPECT_EQ(still.y, placed.y);
}

TEST_F(ShellWindowTest, ExitAppEndsTheProcessWithZero) {
    ASSERT_NO_FATAL_FAILURE(start_probe());
    probe_->write_line("utility-alert invoke('exit_app')");
    EXPECT_EQ(probe_->wait(kPatience), 0);
}

// Colours of the default theme the product's pages show.
constexpr const char* kNavBackground = "ECF0FA";
constexpr const char* kCanvas = "F6F8FE";
constexpr const char* kWarningStrip = "69E141";

// Starts the product and waits until the main page has drawn its title row.
class ProductWindowTest : public ShellWindowTest {
protected:
    void start_product(std::vector<std::string> extra_environment = {}) {
        auto env = product_environment();
        env.insert(env.end(), extra_environment.begin(), extra_environment.end());
        product_ = std::make_unique<ChildProcess>(std::vector<std::string>{KESTRUNE_PRODUCT}, env);
        ASSERT_TRUE(product_->started());
        ASSERT_TRUE(eventually([&] { return !(main_ = window("Main App")).empty() && !(alert_ = window("Alert Monitor")).empty(); }, 30s));
        ASSERT_TRUE(eventually([&] { return geometry(main_).width == 800; }));
        // An empty spot of the title row, right of the navigation and left of the window buttons.
        std::string row;
        ASSERT_TRUE(eventually([&] { return (row = pixel(main_, kFreeRowX, kFreeRowY)) == kNavBackground; }, 30s))
            << "the main page never drew its title row: " << row;
    }

    static constexpr int kFreeRowX = 600;
    static constexpr int kFreeRowY = 16;
    std::unique_ptr<ChildProcess> product_;
    std::string main_, alert_;
};

TEST_F(ProductWindowTest, DoubleClickOnTheTitleRowMaximizesAndRestores) {
    ASSERT_NO_FATAL_FAILURE(start_product());
    // Nothing tells when the page takes input again after a resize, so a
    // double-click that it missed is given again after a while.
    const auto double_click_until_width = [&](int width) {
        return eventually([&] {
            if (geometry(main_).width == width) return true;
            const Geometry now = geometry(main_);
            double_click(now.x + kFreeRowX, now.y + kFreeRowY);
            return eventually([&] { return geometry(main_).width == width; }, 10s);
        });
    };
    EXPECT_TRUE(double_click_until_width(1920)) << geometry(main_).width;
    screenshot(main_, "product-main-maximized");
    // Still an empty spot: the navigation sits in the middle of the wider row.
    EXPECT_TRUE(double_click_until_width(800)) << geometry(main_).width;
}

TEST_F(ProductWindowTest, QuitInTheMenuEndsTheProcessWithZero) {
    ASSERT_NO_FATAL_FAILURE(start_product());
    const Geometry g = geometry(main_);
    xdotool({"mousemove", "--sync", std::to_string(g.x + 60), std::to_string(g.y + 20)});
    xdotool({"click", "1"});
    // "Quit Kestrune", the last entry of the signed-out menu: below four 37-pixel
    // entries and the divider, under the 42-pixel title row.
    const int quit_y = g.y + 221;
    ASSERT_TRUE(eventually([&] { return pixel(main_, 60, 221) != kCanvas; }, 10s)) << "the menu did not open";
    screenshot(main_, "product-main-menu");
    xdotool({"mousemove", "--sync", std::to_string(g.x + 60), std::to_string(quit_y)});
    xdotool({"click", "1"});
    EXPECT_EQ(product_->wait(15s), 0);
}

// Error and warning events in the machine's snapshot reach the alert window,
// whose cards fit its 300 pixels: nothing scrolls sideways.
TEST_F(ProductWindowTest, AlertWindowShowsTheStoredAlertsWithinItsWidth) {
    const std::string machine = std::string(KESTRUNE_TEST_OUTPUT_DIR) + "/alert-machine";
    std::filesystem::remove_all(machine);
    std::filesystem::create_directories(machine + "/events/System");
    // Created a little ahead: the alert list holds events created in the last
    // 15 s, and the first event pass runs 5 s after start, later on a busy machine.
    const auto created_text = [](std::chrono::system_clock::time_point at) {
        const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
        std::tm utc{};
        gmtime_r(&seconds, &utc);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
        return std::string(text);
    };
    const auto ahead = std::chrono::system_clock::now() + 40s;
    const auto event = [&](int record, int id, int level, const std::string& created, const std::string& data) {
        std::ofstream(machine + "/events/System/" + std::to_string(record) + ".xml")
            << "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System>"
               "<Provider Name='Service Control Manager'/><EventID Qualifiers='49152'>"
            << id << "</EventID><Level>" << level << "</Level><Task>0</Task><Opcode>0</Opcode>"
            << "<Keywords>0x8080000000000000</Keywords><TimeCreated SystemTime='" << created
            << "'/><EventRecordID>" << record << "</EventRecordID><Channel>System</Channel><Computer>WS-0142</Computer>"
            << "</System><EventData>" << data << "</EventData></Event>";
    };
    const std::string service = "<Data Name='param1'>Contoso Sync Agent</Data><Data Name='param2'>%%1053</Data>";
    for (int record = 1; record <= 3; ++record) event(record, 7000, 2, created_text(ahead), service);
    event(4, 7036, 3, created_text(ahead + 1s), "<Data Name='param1'>C:\\ProgramData\\Contoso\\Sync\\Agent\\Cache\\Index\\Segments\\0001.dat</Data>");

    // A store of its own: the marks of an earlier run would skip these record ids.
    const std::string data = machine + "/data";
    ASSERT_NO_FATAL_FAILURE(start_product({"KESTRUNE_PLATFORM_FIXTURE=" + machine, "LOCALAPPDATA=" + data,
                                           "KESTRUNE_CREDENTIAL_DIR=" + data + "/credentials"}));
    ASSERT_EQ(geometry(alert_).width, 300);
    // The newest group, the warning, comes first: its strip replaces the placeholder's.
    const int strip_x = 10, first_card_y = 40;
    std::string strip;
    EXPECT_TRUE(eventually([&] { return (strip = pixel(alert_, strip_x, first_card_y)) == kWarningStrip; }, 40s)) << strip;
    screenshot(alert_, "product-alert-with-alerts");
    screenshot(main_, "product-main-with-alerts");
    // The cards keep the list's right padding, and no sideways scroll bar takes the bottom rows.
    const Geometry a = geometry(alert_);
    EXPECT_EQ(pixel(alert_, a.width - 3, first_card_y), kCanvas);
    for (const int x : {4, a.width / 2, a.width - 4}) EXPECT_EQ(pixel(alert_, x, a.height - 4), kCanvas) << x;
}

}  // namespace
}  // namespace kestrune::testing
