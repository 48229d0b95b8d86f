// Carrying work to the shell's UI thread, which owns every window. A webview
// back end supplies one small primitive, `UiQueue`; asking and telling the UI
// thread are written once on top of it.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include "core/result.hpp"
#include "shell/window_control.hpp"

namespace kestrune {

class UiQueue {
public:
    virtual ~UiQueue() = default;
    virtual bool is_ui_thread() const = 0;
    // Queues a task for the UI thread; false when its event loop is not
    // running. A queued task may still be dropped unrun when the loop ends.
    virtual bool post(std::function<void()> task) = 0;
};

// An answer from the UI thread. A task that is dropped without answering
// answers with the receive error when its last copy goes away.
template <class T>
class Answer {
public:
    std::future<Result<T>> future() { return promise_.get_future(); }
    void give(Result<T> result) {
        promise_.set_value(std::move(result));
        given_ = true;
    }
    ~Answer() {
        if (!given_) promise_.set_value(fail(std::string(kReceiveFromWebviewFailed)));
    }

private:
    std::promise<Result<T>> promise_;
    bool given_ = false;
};

// Runs `question` on the UI thread and waits for its result; on the UI thread
// itself it runs at once.
template <class T, class Question>
Result<T> ask_ui(UiQueue& ui, Question question) {
    if (ui.is_ui_thread()) return question();
    auto answer = std::make_shared<Answer<T>>();
    auto future = answer->future();
    if (!ui.post([answer, question = std::move(question)]() mutable { answer->give(question()); }))
        return fail(std::string(kSendToWebviewFailed));
    answer.reset();  // the queued task holds the last copy
    return future.get();
}

// Hands `request` to the UI thread without waiting for it to run.
inline Status tell_ui(UiQueue& ui, std::function<void()> request) {
    if (ui.is_ui_thread()) {
        request();
        return {};
    }
    if (!ui.post(std::move(request))) return fail(std::string(kSendToWebviewFailed));
    return {};
}

}  // namespace kestrune
