// The UI thread's queue on Windows: tasks travel as posted messages to a
// hidden message-only window of the thread that created the queue.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>

#include "shell/ui_thread.hpp"

namespace kestrune {

class MessageWindowQueue final : public UiQueue {
public:
    // The calling thread becomes the UI thread; it must run a message loop.
    MessageWindowQueue();
    ~MessageWindowQueue() override;
    MessageWindowQueue(const MessageWindowQueue&) = delete;
    MessageWindowQueue& operator=(const MessageWindowQueue&) = delete;

    bool is_ui_thread() const override;
    bool post(std::function<void()> task) override;

    // On the UI thread, when its loop has ended: later tasks are refused, and
    // the queued ones are dropped unrun, so that whoever waits on one of them
    // gets its answer ("failed to receive message from webview").
    void close();

private:
    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    DWORD thread_;
    HWND window_ = nullptr;
    std::mutex mutex_;  // orders post against close
    bool open_ = true;
};

}  // namespace kestrune
