/*
 * Checks ask_ui, which brings back a result from the UI thread, and tell_ui, which only hands over
 * work. Both take a UiQueue, and the queues here run a posted task on a new thread, refuse it,
 * accept it without running it, or claim that the caller is already on the UI thread.
 */
#include "shell/ui_thread.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kestrune {
namespace {

// A UI thread stand-in: what it does with a posted task is up to the test.
class FakeUiQueue final : public UiQueue {
public:
    enum class Mode { RunOnOwnThread, Refuse, Drop };
    explicit FakeUiQueue(Mode mode) : mode_(mode) {}
    ~FakeUiQueue() override {
        // Destroying a std::thread that is still joinable terminates the process. Joining in the
        // destructor body also keeps ui_thread_ alive for the threads that write it through this.
        for (auto& thread : threads_) thread.join();
    }

    bool is_ui_thread() const override { return std::this_thread::get_id() == ui_thread_; }
    bool post(std::function<void()> task) override {
        ++posted;
        switch (mode_) {
        case Mode::Refuse: return false;
        case Mode::Drop: return true;  // the task goes away unrun
        case Mode::RunOnOwnThread:
            threads_.emplace_back([this, task = std::move(task)] {
                // Stored before the task runs, so that is_ui_thread() called inside the task sees
                // its own thread id and answers true.
                ui_thread_ = std::this_thread::get_id();
                task();
            });
            return true;
        }
        return false;
    }

    int posted = 0;

private:
    Mode mode_;
    std::thread::id ui_thread_;
    std::vector<std::thread> threads_;
};

TEST(UiThreadTest, AQuestionIsAnsweredFromTheUiThread) {
    FakeUiQueue ui(FakeUiQueue::Mode::RunOnOwnThread);
    const auto answer = ask_ui<bool>(ui, [&ui]() -> Result<bool> { return ui.is_ui_thread(); });
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(*answer);
}

TEST(UiThreadTest, OnTheUiThreadItselfNothingIsQueued) {
    // The queue refuses every task, so a call that queued would fail.
    struct UiSide final : UiQueue {
        bool is_ui_thread() const override { return true; }
        bool post(std::function<void()>) override { return false; }
    } inline_ui;
    int told = 0;
    EXPECT_EQ(ask_ui<int>(inline_ui, []() -> Result<int> { return 7; }).value(), 7);
    EXPECT_TRUE(tell_ui(inline_ui, [&told] { ++told; }).has_value());
    EXPECT_EQ(told, 1);
}

// Refuse makes post() return false, so both calls fail with the send text. Drop returns true and
// destroys the task unrun: tell_ui has no way to notice and succeeds, while ask_ui never gets its
// answer and fails with the receive text.
TEST(UiThreadTest, AGoneOrDroppingLoopFailsWithTheShellsTexts) {
    struct Case {
        FakeUiQueue::Mode mode;
        std::string ask_error;
        bool tell_ok;
    };
    const Case cases[] = {
        {FakeUiQueue::Mode::Refuse, std::string(kSendToWebviewFailed), false},
        {FakeUiQueue::Mode::Drop, std::string(kReceiveFromWebviewFailed), true},
    };
    for (const Case& c : cases) {
        FakeUiQueue ui(c.mode);
        const auto answer = ask_ui<int>(ui, []() -> Result<int> { return 1; });
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error().text(), c.ask_error);
        const auto told = tell_ui(ui, [] {});
        EXPECT_EQ(told.has_value(), c.tell_ok);
        if (!told) {
            EXPECT_EQ(told.error().text(), kSendToWebviewFailed);
        }
    }
}

}  // namespace
}  // namespace kestrune
