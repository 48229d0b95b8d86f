/*
 * Sends window commands by name through the dispatcher to a fake window and a fake app, then
 * compares the reply text and the list of requests the window received. The answer() helper makes
 * one such call and turns the reply into a plain string: the JSON text on success, or "error: "
 * and the message on failure. Because the fake logs a request before it reports a failure, the
 * list also shows where a command stopped.
 */
#include "app/window_commands.hpp"

#include "../app/invocation_fixture.hpp"
#include "app/dispatcher.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kestrune {
namespace {

// Records the requests it receives; each can be made to fail.
class FakeWindow final : public WindowControl {
public:
    std::vector<std::string> requests;
    bool maximized = false;
    std::optional<MonitorGeometry> monitor = MonitorGeometry{0, 0, 1920, 1080};
    // Compared as a prefix of the request text, so "size" fails "size 960x1080" whatever the
    // numbers are. While it is empty, nothing fails.
    std::string failing;  // the request that fails
    std::string failure = std::string(kSendToWebviewFailed);

    const std::string& label() const override { return label_; }
    Result<bool> is_maximized() override {
        if (auto broken = check("is_maximized"); !broken) return fail(broken.error());
        return maximized;
    }
    Status maximize() override {
        // The flag changes even when the request is set to fail, because check() runs afterwards.
        maximized = true;
        return check("maximize");
    }
    Status unmaximize() override {
        maximized = false;
        return check("unmaximize");
    }
    Status minimize() override { return check("minimize"); }
    Status close() override { return check("close"); }
    Status set_position(std::int32_t x, std::int32_t y) override {
        return check("position " + std::to_string(x) + "," + std::to_string(y));
    }
    Status set_size(std::uint32_t w, std::uint32_t h) override {
        return check("size " + std::to_string(w) + "x" + std::to_string(h));
    }
    Result<std::optional<MonitorGeometry>> current_monitor() override {
        if (auto broken = check("monitor"); !broken) return fail(broken.error());
        return monitor;
    }

private:
    Status check(std::string request) {
        // Worked out before the push_back below moves the text away. The empty() test is needed
        // because every string starts with the empty string, which would make each request fail.
        const bool broken = request.starts_with(failing) && !failing.empty();
        requests.push_back(std::move(request));
        if (broken) return fail(failure);
        return {};
    }
    std::string label_ = "main";
};

class FakeApp final : public AppControl {
public:
    std::vector<int> exits;
    void exit(int code) override { exits.push_back(code); }
};

// Through the dispatcher and the command table, as a page's call goes.
std::string answer(std::string_view command, FakeWindow& window, FakeApp* app = nullptr) {
    // Stands in when a test passes no app. It is declared before the call so that it outlives it.
    FakeApp spare;
    testing::PendingCall call(std::string(command), nlohmann::json{{"ignored", 1}});
    // The aliasing constructor with an empty owner gives a pointer that owns nothing, so the
    // window on the test's stack is never deleted through it. In return, the window must outlive
    // the call.
    call.invocation.window = std::shared_ptr<WindowHandle>(std::shared_ptr<void>(), &window);
    call.invocation.app = std::shared_ptr<AppHandle>(std::shared_ptr<void>(), app ? app : &spare);
    if (!invoke_handler(call.invocation)) return "<not a command>";
    const auto reply = call.wait();
    if (!reply) return "<no answer>";
    // A failure arrives as a JSON string, so it is parsed to lose its quotes and escapes. A
    // success stays raw JSON, which is why commands without a result compare equal to "null".
    return reply->ok ? reply->json_text : "error: " + nlohmann::json::parse(reply->json_text).get<std::string>();
}

TEST(WindowCommands, SnapTargetsOfACommonMonitor) {
    FakeWindow window;
    EXPECT_EQ(answer("get_snap_targets", window),
              R"([{"id":"left","x":0,"y":0,"width":960,"height":1080,"label":"Left"},)"
              R"({"id":"right","x":960,"y":0,"width":960,"height":1080,"label":"Right"},)"
              R"({"id":"top-left","x":0,"y":0,"width":960,"height":540,"label":"Top-left"},)"
              R"({"id":"top-right","x":960,"y":0,"width":960,"height":540,"label":"Top-right"}])");
    EXPECT_EQ(window.requests, std::vector<std::string>{"monitor"});  // moves nothing
}

// Half sizes are rounded down and the right half starts at x plus that half. A width of 1921 gives
// 960, so right snaps to 960 with width 960 and the last column stays free. A monitor at x -1920
// puts its right half at -1920 + 960 = -960. A 1 x 1 monitor gives width 0, while the height is
// never halved by these two commands.
TEST(WindowCommands, SnapGeometry) {
    struct Case {
        MonitorGeometry monitor;
        std::string left_requests;
        std::string right_requests;
    };
    const Case cases[] = {
        {{0, 0, 1920, 1080}, "position 0,0|size 960x1080", "position 960,0|size 960x1080"},
        {{0, 0, 1921, 1081}, "position 0,0|size 960x1081", "position 960,0|size 960x1081"},
        {{-1920, 0, 1920, 1080}, "position -1920,0|size 960x1080", "position -960,0|size 960x1080"},
        {{100, -1080, 1, 1}, "position 100,-1080|size 0x1", "position 100,-1080|size 0x1"},
    };
    for (const Case& c : cases) {
        for (bool right : {false, true}) {
            FakeWindow window;
            window.monitor = c.monitor;
            EXPECT_EQ(answer(right ? "snap_right" : "snap_left", window), "null");
            std::string joined;
            // Starts at 1 because request 0 is the "monitor" query that precedes the move.
            for (std::size_t i = 1; i < window.requests.size(); ++i)
                joined += (i > 1 ? "|" : "") + window.requests[i];
            EXPECT_EQ(joined, right ? c.right_requests : c.left_requests);
        }
    }
    // Index 1 is the right half and index 2 the top-left quarter. The quarter halves the height as
    // well: 1081 / 2 gives 540.
    const auto targets = snap_targets({-1920, 0, 1921, 1081});
    EXPECT_EQ(targets[1].x, -960);
    EXPECT_EQ(targets[2].height, 540u);
}

// The snap commands and get_snap_targets word this error differently, and both texts are fixed
// here. The monitor query itself succeeds with an empty optional, so this is a separate path from
// a failing query, and no position or size request may follow it.
TEST(WindowCommands, WithoutAMonitor) {
    FakeWindow window;
    window.monitor.reset();
    EXPECT_EQ(answer("snap_left", window), "error: No monitor info available");
    EXPECT_EQ(answer("snap_right", window), "error: No monitor info available");
    EXPECT_EQ(answer("get_snap_targets", window), "error: No monitor available");
    EXPECT_EQ(window.requests, (std::vector<std::string>{"monitor", "monitor", "monitor"}));
}

TEST(WindowCommands, FailuresStopAtTheFailedRequest) {
    FakeWindow moved;
    moved.failing = "size";
    // The position request has already gone out when the size request fails; the command reports
    // the error and sends nothing to move the window back.
    EXPECT_EQ(answer("snap_left", moved), std::string("error: ") + std::string(kSendToWebviewFailed));
    EXPECT_EQ(moved.requests, (std::vector<std::string>{"monitor", "position 0,0", "size 960x1080"}));

    FakeWindow unplaced;
    unplaced.failing = "position";
    EXPECT_EQ(answer("snap_right", unplaced), std::string("error: ") + std::string(kSendToWebviewFailed));
    EXPECT_EQ(unplaced.requests.size(), 2u);  // no size request

    FakeWindow unasked;
    unasked.failing = "is_maximized";
    unasked.failure = std::string(kReceiveFromWebviewFailed);
    EXPECT_EQ(answer("toggle_maximize", unasked), "error: runtime error: failed to receive message from webview");
    // With the current state unknown, the toggle must send neither maximize nor unmaximize.
    EXPECT_EQ(unasked.requests, std::vector<std::string>{"is_maximized"});

    FakeWindow lost;
    lost.failing = "monitor";
    EXPECT_EQ(answer("get_snap_targets", lost), "error: runtime error: failed to send message to the webview");
}

// The steps share one window, so each depends on the state left by the one before: the first
// toggle maximizes, the second undoes it, and restore is checked after an explicit maximize.
// Command names are case-sensitive, so "Close" finds no handler.
TEST(WindowCommands, StateCommands) {
    FakeWindow window;
    EXPECT_EQ(answer("is_maximized", window), "false");
    EXPECT_EQ(answer("toggle_maximize", window), "null");
    EXPECT_EQ(answer("is_maximized", window), "true");
    EXPECT_EQ(answer("toggle_maximize", window), "null");
    EXPECT_FALSE(window.maximized);
    EXPECT_EQ(answer("maximize", window), "null");
    EXPECT_EQ(answer("restore", window), "null");
    EXPECT_FALSE(window.maximized);
    EXPECT_EQ(answer("minimize", window), "null");
    EXPECT_EQ(answer("close", window), "null");
    EXPECT_EQ(window.requests.back(), "close");
    EXPECT_EQ(answer("Close", window), "<not a command>");

    FakeApp app;
    EXPECT_EQ(answer("exit_app", window, &app), "null");
    EXPECT_EQ(app.exits, std::vector<int>{0});
}

}  // namespace
}  // namespace kestrune
