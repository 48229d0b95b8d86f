/*
 * Carries tasks to the thread that built the queue, by posting heap-allocated functions as
 * messages to a hidden window. post hands a task's ownership to the message; window_proc takes it
 * back, runs the task and frees it. close, which the destructor also calls, refuses later posts
 * and deletes what is still queued. The mutex keeps a post from slipping in between that clearing
 * and the window's end.
 */
#include "shell/webview2/message_window_queue.hpp"

#include <memory>
#include <utility>

namespace kestrune {

namespace {

constexpr UINT kRunTask = WM_APP + 1;
constexpr wchar_t kClassName[] = L"KestruneUiQueue";

using Task = std::function<void()>;

}  // namespace

MessageWindowQueue::MessageWindowQueue() : thread_(::GetCurrentThreadId()) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = kClassName;
    ::RegisterClassExW(&window_class);  // fails harmlessly when already registered
    window_ = ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                window_class.hInstance, nullptr);
    if (window_ == nullptr) open_ = false;
}

MessageWindowQueue::~MessageWindowQueue() { close(); }

bool MessageWindowQueue::is_ui_thread() const { return ::GetCurrentThreadId() == thread_; }

bool MessageWindowQueue::post(std::function<void()> task) {
    auto owned = std::make_unique<Task>(std::move(task));
    std::lock_guard lock(mutex_);
    if (!open_ || !::PostMessageW(window_, kRunTask, 0, reinterpret_cast<LPARAM>(owned.get()))) return false;
    owned.release();  // the message owns it now
    return true;
}

void MessageWindowQueue::close() {
    std::lock_guard lock(mutex_);
    if (window_ == nullptr) return;
    open_ = false;
    MSG message;
    // Deleting a task unrun drops its captures, so an ask_ui caller blocked on its Answer wakes
    // with the receive error.
    while (::PeekMessageW(&message, window_, kRunTask, kRunTask, PM_REMOVE))
        delete reinterpret_cast<Task*>(message.lParam);
    ::DestroyWindow(window_);
    window_ = nullptr;
}

LRESULT CALLBACK MessageWindowQueue::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kRunTask) {
        // Freed even if it throws, so a question that fails this way still gives its waiting
        // caller the receive error.
        std::unique_ptr<Task> task(reinterpret_cast<Task*>(lparam));
        // An exception must not unwind through the system's frames.
        try {
            (*task)();
        } catch (...) {
        }
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace kestrune
