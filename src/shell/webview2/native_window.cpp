#include "shell/webview2/native_window.hpp"

#include <algorithm>
#include <climits>
#include <utility>

#include "core/utf16.hpp"
#include "platform/win/system_error_line.hpp"

namespace kestrune {

namespace {

constexpr wchar_t kClassName[] = L"KestruneWindow";
constexpr int kIconResource = 1;  // the program's icon (src/app/win/kestrune.rc)

int physical(double logical, UINT dpi) { return static_cast<int>(logical * dpi / USER_DEFAULT_SCREEN_DPI + 0.5); }

int clamp_to_int(std::uint32_t value) { return static_cast<int>(std::min<std::uint32_t>(value, INT_MAX)); }

std::wstring wide(std::string_view text) {
    const std::u16string units = utf8_to_utf16(text);
    return std::wstring(units.begin(), units.end());
}

}  // namespace

NativeWindow::NativeWindow(bool framed, NativeWindowEvents events) : framed_(framed), events_(std::move(events)) {}

NativeWindow::~NativeWindow() {
    if (slot_->hwnd == nullptr) return;
    events_ = {};  // the owner is deleting this window: it needs no word of it
    ::DestroyWindow(slot_->hwnd);
}

Result<std::unique_ptr<NativeWindow>> NativeWindow::create(const ShellWindow& wanted, NativeWindowEvents events) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    static const bool registered = [instance] {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.style = CS_HREDRAW | CS_VREDRAW;
        window_class.lpfnWndProc = window_proc;
        window_class.hInstance = instance;
        window_class.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
        window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        window_class.lpszClassName = kClassName;
        return ::RegisterClassExW(&window_class) != 0;
    }();
    if (!registered) return fail("cannot register the window class: " + platform::win::system_error_line(::GetLastError()));

    DWORD style = WS_OVERLAPPEDWINDOW;
    if (!wanted.resizable) style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
    // The configured size is the page's, in logical pixels; a frameless window
    // keeps only its side and bottom borders (see WM_NCCALCSIZE).
    const UINT dpi = ::GetDpiForSystem();
    RECT outer{0, 0, physical(wanted.width, dpi), physical(wanted.height, dpi)};
    ::AdjustWindowRectExForDpi(&outer, wanted.decorations ? style : style & ~WS_CAPTION, FALSE, 0, dpi);
    if (!wanted.decorations) outer.top = 0;

    std::unique_ptr<NativeWindow> window(new NativeWindow(wanted.decorations, std::move(events)));
    const HWND hwnd = ::CreateWindowExW(0, kClassName, wide(wanted.title).c_str(), style, CW_USEDEFAULT,
                                        CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top,
                                        nullptr, nullptr, instance, window.get());
    if (hwnd == nullptr)
        return fail("cannot create the window '" + wanted.label + "': " + platform::win::system_error_line(::GetLastError()));
    if (wanted.maximized)
        ::ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    else if (wanted.visible)
        ::ShowWindow(hwnd, SW_SHOWNORMAL);
    return window;
}

RECT NativeWindow::client_rect() const {
    RECT client{};
    if (slot_->hwnd != nullptr) ::GetClientRect(slot_->hwnd, &client);
    return client;
}

LRESULT CALLBACK NativeWindow::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<NativeWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        self->slot_->hwnd = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<NativeWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcW(hwnd, message, wparam, lparam);
    return self->handle(message, wparam, lparam);
}

LRESULT NativeWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    const HWND hwnd = slot_->hwnd;
    switch (message) {
    case WM_NCCALCSIZE:
        if (!framed_ && wparam) {
            // The client area takes the caption and the top border too; the
            // system keeps the others, and with them resizing and snapping.
            auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
            const LONG top = params->rgrc[0].top;
            const LRESULT result = ::DefWindowProcW(hwnd, message, wparam, lparam);
            params->rgrc[0].top = top;
            if (::IsZoomed(hwnd)) {
                // Maximised, the window reaches past the monitor by its frame.
                const UINT dpi = ::GetDpiForWindow(hwnd);
                params->rgrc[0].top +=
                    ::GetSystemMetricsForDpi(SM_CYFRAME, dpi) + ::GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
            }
            return result;
        }
        break;
    case WM_SIZE:
        if (events_.resized) events_.resized(client_rect());
        return 0;
    case WM_MOVE:
        if (events_.moved) events_.moved();
        return 0;
    case WM_SETFOCUS:
        if (events_.focused) events_.focused();
        return 0;
    case WM_DPICHANGED: {
        const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
        ::SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_NCDESTROY: {
        slot_->hwnd = nullptr;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        auto destroyed = std::move(events_.destroyed);
        const LRESULT result = ::DefWindowProcW(hwnd, message, wparam, lparam);
        if (destroyed) destroyed();  // may delete this window
        return result;
    }
    default:
        break;
    }
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

Win32WindowControl::Win32WindowControl(UiQueue& ui, std::shared_ptr<WindowSlot> slot, std::string label)
    : ui_(ui), slot_(std::move(slot)), label_(std::move(label)) {}

Result<bool> Win32WindowControl::is_maximized() {
    return ask_ui<bool>(ui_, [slot = slot_]() -> Result<bool> {
        if (slot->hwnd == nullptr) return fail(std::string(kReceiveFromWebviewFailed));
        return ::IsZoomed(slot->hwnd) != FALSE;
    });
}

Status Win32WindowControl::maximize() {
    return act([](HWND hwnd) { ::ShowWindow(hwnd, SW_MAXIMIZE); });
}

// A minimised window stays minimised.
Status Win32WindowControl::unmaximize() {
    return act([](HWND hwnd) {
        if (::IsZoomed(hwnd)) ::ShowWindow(hwnd, SW_RESTORE);
    });
}

Status Win32WindowControl::minimize() {
    return act([](HWND hwnd) { ::ShowWindow(hwnd, SW_MINIMIZE); });
}

Status Win32WindowControl::close() {
    return act([](HWND hwnd) { ::PostMessageW(hwnd, WM_CLOSE, 0, 0); });
}

Status Win32WindowControl::set_position(std::int32_t x, std::int32_t y) {
    return act([x, y](HWND hwnd) {
        ::SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

Status Win32WindowControl::set_size(std::uint32_t width, std::uint32_t height) {
    return act([width, height](HWND hwnd) {
        ::SetWindowPos(hwnd, nullptr, 0, 0, clamp_to_int(width), clamp_to_int(height),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

Result<std::optional<MonitorGeometry>> Win32WindowControl::current_monitor() {
    using Monitor = std::optional<MonitorGeometry>;
    return ask_ui<Monitor>(ui_, [slot = slot_]() -> Result<Monitor> {
        if (slot->hwnd == nullptr) return fail(std::string(kReceiveFromWebviewFailed));
        const HMONITOR monitor = ::MonitorFromWindow(slot->hwnd, MONITOR_DEFAULTTONEAREST);
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (monitor == nullptr || !::GetMonitorInfoW(monitor, &info)) return Monitor{};
        const RECT& bounds = info.rcMonitor;
        return Monitor{MonitorGeometry{bounds.left, bounds.top, static_cast<std::uint32_t>(bounds.right - bounds.left),
                                       static_cast<std::uint32_t>(bounds.bottom - bounds.top)}};
    });
}

Status Win32WindowControl::act(std::function<void(HWND)> request) {
    return tell_ui(ui_, [slot = slot_, request = std::move(request)]() {
        if (slot->hwnd != nullptr) request(slot->hwnd);
    });
}

}  // namespace kestrune
