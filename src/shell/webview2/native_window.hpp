// One top-level Win32 window of the configuration, and what the window
// commands may do with it. "main" has no native frame: its page draws the
// title row, the sides and bottom keep the system's resize borders, and a
// thin strip above the page is the top one.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "core/result.hpp"
#include "shell/shell_config.hpp"
#include "shell/ui_thread.hpp"
#include "shell/window_control.hpp"

namespace kestrune {

// The window as the UI thread knows it: null once the window is gone.
struct WindowSlot {
    HWND hwnd = nullptr;
};

// What the window tells its owner, on the UI thread.
struct NativeWindowEvents {
    std::function<void(const RECT& client)> resized;
    std::function<void()> moved;
    std::function<void()> focused;
    // Minimised (false), or shown again from minimised (true): a page that
    // nobody can see should know it, as it polls only while visible.
    std::function<void(bool visible)> visibility;
    // The last thing the window does; its owner may delete it here.
    std::function<void()> destroyed;
};

class NativeWindow {
public:
    // Creates the window (shown unless `wanted.visible` is false) at the
    // configured size in logical pixels, scaled to the DPI of the monitor it
    // opens on.
    static Result<std::unique_ptr<NativeWindow>> create(const ShellWindow& wanted, NativeWindowEvents events);
    ~NativeWindow();
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    HWND hwnd() const { return slot_->hwnd; }
    const std::shared_ptr<WindowSlot>& slot() const { return slot_; }
    // Where the page goes: the client area, below the top resize strip of a
    // frameless window.
    RECT content_rect() const;

private:
    NativeWindow(const ShellWindow& wanted, NativeWindowEvents events);
    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    // The height of the top resize strip: none with a frame, when maximised
    // or when the window cannot be resized.
    int top_strip() const;
    LRESULT hit_test(LPARAM point);
    void paint_background(HDC context) const;

    struct DeleteBrush {
        void operator()(HBRUSH brush) const { ::DeleteObject(brush); }
    };

    bool framed_;
    bool resizable_;
    std::unique_ptr<std::remove_pointer_t<HBRUSH>, DeleteBrush> background_;
    bool minimized_ = false;
    NativeWindowEvents events_;
    std::shared_ptr<WindowSlot> slot_ = std::make_shared<WindowSlot>();
};

// The window commands' requests, carried to the UI thread. Once the window is
// gone, a query fails with "failed to receive message from webview" and a
// change does nothing, as on the other shells.
class Win32WindowControl final : public WindowControl {
public:
    Win32WindowControl(UiQueue& ui, std::shared_ptr<WindowSlot> slot, std::string label);

    const std::string& label() const override { return label_; }
    Result<bool> is_maximized() override;
    Status maximize() override;
    Status unmaximize() override;
    Status minimize() override;
    Status close() override;
    Status set_position(std::int32_t x, std::int32_t y) override;
    Status set_size(std::uint32_t width, std::uint32_t height) override;
    Result<std::optional<MonitorGeometry>> current_monitor() override;

private:
    Status act(std::function<void(HWND)> request);

    UiQueue& ui_;
    std::shared_ptr<WindowSlot> slot_;
    std::string label_;
};

}  // namespace kestrune
