// The window commands on real Win32 windows (under Wine, on a virtual
// display), carried to a UI thread as the shell carries them; no webview.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/window_commands.hpp"
#include "shell/webview2/message_window_queue.hpp"
#include "shell/webview2/native_window.hpp"

namespace kestrune {
namespace {

using namespace std::chrono_literals;

// A UI thread with its queue and the frameless main window, running a
// message loop until stopped.
class UiThread {
public:
    // Returns only once the thread has reported through the promise: an empty text means the
    // window is ready, anything else is the reason it could not be created.
    UiThread() {
        std::promise<std::string> ready;
        auto started = ready.get_future();
        thread_ = std::thread([this, &ready] {
            // Built here rather than with the object, so that the queue is created on the UI
            // thread.
            queue_.emplace();
            const ShellWindow wanted{.label = "main", .title = "Main App", .url = "index.html",
                                     .width = 800, .height = 600, .decorations = false};
            auto window = NativeWindow::create(wanted, {});
            // On failure control_ stays null and thread_id_ stays 0, so stop() only joins a thread
            // that is already ending.
            if (!window) {
                ready.set_value(window.error().text());
                queue_->close();
                return;
            }
            window_ = std::move(*window);
            hwnd_ = window_->hwnd();
            control_ = std::make_shared<Win32WindowControl>(*queue_, window_->slot(), "main");
            thread_id_ = ::GetCurrentThreadId();
            // The members the tests read are set before this point, so the constructor's get()
            // also makes them visible to the test thread.
            ready.set_value("");
            MSG message;
            while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            }
            // Windows lets only the creating thread destroy a window, so this happens here, before
            // the queue closes, and not in the destructor.
            window_.reset();
            queue_->close();
        });
        error_ = started.get();
    }
    ~UiThread() { stop(); }

    // Ends the loop and waits for the thread. WM_QUIT makes GetMessageW return 0. A second call
    // finds nothing to join, so a test may stop early and leave the destructor to call it again.
    void stop() {
        if (!thread_.joinable()) return;
        if (thread_id_ != 0) ::PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
        thread_.join();
    }

    const std::string& error() const { return error_; }
    // Valid only after a successful start. The control is kept when the loop ends, so its errors
    // can still be tested.
    WindowControl& window() { return *control_; }
    HWND hwnd() const { return hwnd_; }

private:
    std::thread thread_;
    std::optional<MessageWindowQueue> queue_;
    std::unique_ptr<NativeWindow> window_;
    std::shared_ptr<Win32WindowControl> control_;
    // A plain copy of the handle, so tests can ask Windows about the window after it has been
    // destroyed.
    HWND hwnd_ = nullptr;
    DWORD thread_id_ = 0;
    std::string error_;
};

// Window state changes reach the window asynchronously: wait for them.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// A query that fails counts as not maximized.
bool maximized(WindowControl& window) { return window.is_maximized().value_or(false); }

class WindowCommandsTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, which would otherwise dereference a
    // null control.
    void SetUp() override { ASSERT_EQ(ui_.error(), "") << "no window could be created"; }
    UiThread ui_;
};

// Each change is awaited before the next command, because a toggle depends on the state it finds.
TEST_F(WindowCommandsTest, MaximizeUnmaximizeAndToggleChangeTheState) {
    WindowControl& window = ui_.window();
    EXPECT_FALSE(maximized(window));
    ASSERT_TRUE(maximize(window));
    EXPECT_TRUE(eventually([&] { return maximized(window); }));
    ASSERT_TRUE(toggle_maximize(window));
    EXPECT_TRUE(eventually([&] { return !maximized(window); }));
    ASSERT_TRUE(toggle_maximize(window));
    EXPECT_TRUE(eventually([&] { return maximized(window); }));
    ASSERT_TRUE(restore(window));
    EXPECT_TRUE(eventually([&] { return !maximized(window); }));
    EXPECT_EQ(is_maximized(window).value(), nlohmann::json(false));
}

TEST_F(WindowCommandsTest, SnapsPlaceTheWindowOnHalvesOfItsMonitor) {
    WindowControl& window = ui_.window();
    const HMONITOR handle = ::MonitorFromWindow(ui_.hwnd(), MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    // GetMonitorInfoW fails unless the size is filled in first.
    info.cbSize = sizeof info;
    ASSERT_TRUE(::GetMonitorInfoW(handle, &info));
    const RECT monitor = info.rcMonitor;
    // Measured on the whole monitor, not the work area, and rounded down: a width of 1366 gives
    // 683, one of 1367 also gives 683.
    const LONG half = (monitor.right - monitor.left) / 2;

    const auto placed_at = [&](LONG left) {
        return eventually([&] {
            RECT rect{};
            ::GetWindowRect(ui_.hwnd(), &rect);
            return rect.left == left && rect.top == monitor.top && rect.right - rect.left == half &&
                   rect.bottom - rect.top == monitor.bottom - monitor.top;
        });
    };
    ASSERT_TRUE(snap_left(window));
    EXPECT_TRUE(placed_at(monitor.left));
    ASSERT_TRUE(snap_right(window));
    EXPECT_TRUE(placed_at(monitor.left + half));

    auto targets = get_snap_targets(window);
    ASSERT_TRUE(targets) << targets.error().text();
    ASSERT_EQ(targets->size(), 4u);
    // Comparing the dumps checks the order of the keys as well as their values.
    EXPECT_EQ((*targets)[1].dump(),
              nlohmann::ordered_json({{"id", "right"}, {"x", monitor.left + half}, {"y", monitor.top},
                                      {"width", half}, {"height", monitor.bottom - monitor.top}, {"label", "Right"}})
                  .dump());
    EXPECT_TRUE(placed_at(monitor.left + half));  // listing the targets moves nothing
}

TEST_F(WindowCommandsTest, MinimizedStaysMinimizedAndAClosedWindowNoLongerAnswers) {
    WindowControl& window = ui_.window();
    ASSERT_TRUE(minimize(window));
    EXPECT_TRUE(eventually([&] { return ::IsIconic(ui_.hwnd()) != FALSE; }));
    // The window is minimized, not maximized, so this command must succeed without bringing it
    // back.
    ASSERT_TRUE(unmaximize(window));
    std::this_thread::sleep_for(200ms);  // give a wrong restore the chance to show
    EXPECT_TRUE(::IsIconic(ui_.hwnd()));

    ASSERT_TRUE(close(window));
    EXPECT_TRUE(eventually([&] { return !::IsWindow(ui_.hwnd()); }));
    // A closed window is expected to give the receive error; the send error belongs to the next
    // test, where the thread itself has ended.
    const auto gone = window.is_maximized();
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().text(), kReceiveFromWebviewFailed);
    EXPECT_FALSE(get_snap_targets(window));
}

TEST_F(WindowCommandsTest, OnceTheLoopHasEndedNothingCanBeSent) {
    WindowControl& window = ui_.window();
    // Joins the thread, so the queue is already closed when the calls below are made.
    ui_.stop();
    const auto asked = window.is_maximized();
    ASSERT_FALSE(asked);
    EXPECT_EQ(asked.error().text(), kSendToWebviewFailed);
    const auto told = maximize(window);
    ASSERT_FALSE(told);
    EXPECT_EQ(told.error().text(), kSendToWebviewFailed);
}

}  // namespace
}  // namespace kestrune
