/*
 * Creates and runs a top-level window and carries out commands on it that may come from other
 * threads. create makes the object first and passes its address to the system; window_proc stores
 * it with the window, so that later messages reach handle, which reports sizes, moves, focus and
 * the end through the events. Win32WindowControl shares just the slot with the window: its
 * requests run on the UI thread through ask_ui or tell_ui, and a null handle there tells them the
 * window is gone.
 */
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

// Scales from 96 DPI and rounds to the nearest pixel: 800 at 144 DPI gives 1200, and 801 at 120
// DPI gives 1001 (from 1001.25).
int physical(double logical, UINT dpi) { return static_cast<int>(logical * dpi / USER_DEFAULT_SCREEN_DPI + 0.5); }

// Without the limit a size such as 3000000000 would turn negative in the cast; it becomes
// 2147483647 instead.
int clamp_to_int(std::uint32_t value) { return static_cast<int>(std::min<std::uint32_t>(value, INT_MAX)); }

std::wstring wide(std::string_view text) {
    const std::u16string units = utf8_to_utf16(text);
    return std::wstring(units.begin(), units.end());
}

}  // namespace

// The colour is taken apart because a COLORREF keeps red in its lowest byte: 0x102030 becomes
// 0x302010.
NativeWindow::NativeWindow(const ShellWindow& wanted, NativeWindowEvents events)
    : framed_(wanted.decorations),
      resizable_(wanted.resizable),
      background_(::CreateSolidBrush(RGB((wanted.background >> 16) & 0xFF, (wanted.background >> 8) & 0xFF,
                                         wanted.background & 0xFF))),
      events_(std::move(events)) {}

NativeWindow::~NativeWindow() {
    // A window that the system has already destroyed cleared its slot in WM_NCDESTROY, so it is
    // not destroyed a second time.
    if (slot_->hwnd == nullptr) return;
    events_ = {};  // the owner is deleting this window: it needs no word of it
    ::DestroyWindow(slot_->hwnd);
}

Result<std::unique_ptr<NativeWindow>> NativeWindow::create(const ShellWindow& wanted, NativeWindowEvents events) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // The class is registered once per process, on the first call; a failure is remembered too,
    // and every later create then fails.
    static const bool registered = [instance] {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.style = CS_HREDRAW | CS_VREDRAW;
        window_class.lpfnWndProc = window_proc;
        window_class.hInstance = instance;
        window_class.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
        window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        // No class brush: each window paints its own colour (WM_ERASEBKGND).
        window_class.hbrBackground = nullptr;
        window_class.lpszClassName = kClassName;
        return ::RegisterClassExW(&window_class) != 0;
    }();
    if (!registered) return fail("cannot register the window class: " + platform::win::system_error_line(::GetLastError()));

    // The page's child window is left out of the background's painting.
    DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    if (!wanted.resizable) style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
    // The configured size is the page's, in logical pixels; a frameless window
    // keeps only its side and bottom borders as frame (see WM_NCCALCSIZE).
    const auto outer_size = [&](UINT dpi) {
        // The page's rectangle starts at 0,0 and grows outwards by the borders. For a frameless,
        // resizable window with a 4-pixel size frame, the top becomes -4, which leaves
        // content_rect() the full configured height once it has taken the strip off.
        RECT outer{0, 0, physical(wanted.width, dpi), physical(wanted.height, dpi)};
        ::AdjustWindowRectExForDpi(&outer, style, FALSE, 0, dpi);
        // Frameless, the top border is the strip above the page (see top_strip).
        if (!wanted.decorations) outer.top = wanted.resizable ? -::GetSystemMetricsForDpi(SM_CYSIZEFRAME, dpi) : 0;
        return SIZE{outer.right - outer.left, outer.bottom - outer.top};
    };
    const UINT system_dpi = ::GetDpiForSystem();
    const SIZE guess = outer_size(system_dpi);

    // The object must exist before the window, as messages already arrive inside CreateWindowExW
    // and window_proc needs its address.
    std::unique_ptr<NativeWindow> window(new NativeWindow(wanted, std::move(events)));
    if (!window->background_)
        return fail("cannot create the window '" + wanted.label + "': " + platform::win::system_error_line(::GetLastError()));
    const HWND hwnd = ::CreateWindowExW(0, kClassName, wide(wanted.title).c_str(), style, CW_USEDEFAULT,
                                        CW_USEDEFAULT, guess.cx, guess.cy, nullptr, nullptr, instance, window.get());
    if (hwnd == nullptr)
        return fail("cannot create the window '" + wanted.label + "': " + platform::win::system_error_line(::GetLastError()));
    // Only now is the monitor known: the size follows its DPI, before the
    // window is shown.
    if (const UINT dpi = ::GetDpiForWindow(hwnd); dpi != 0 && dpi != system_dpi) {
        // A window 800 wide that opens on a 144 DPI monitor, with a system DPI of 96, gets a page
        // width of 1200 here instead of 800.
        const SIZE size = outer_size(dpi);
        ::SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (wanted.maximized)
        ::ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    else if (wanted.visible)
        ::ShowWindow(hwnd, SW_SHOWNORMAL);
    // Sizing and showing the window above can already have called the events, so they must not
    // rely on the owner holding this pointer yet.
    return window;
}

RECT NativeWindow::content_rect() const {
    RECT client{};
    if (slot_->hwnd == nullptr) return client;
    ::GetClientRect(slot_->hwnd, &client);
    // The limit keeps the rectangle from turning inside out: with a client height of 2 and a strip
    // of 4, the top stops at 2 and the page's area is empty.
    client.top = std::min<LONG>(client.top + top_strip(), client.bottom);
    return client;
}

int NativeWindow::top_strip() const {
    const HWND hwnd = slot_->hwnd;
    // The handle is tested before IsZoomed uses it. The height below is the same metric that
    // create adds for the strip, read at the window's present DPI, so it follows the window to
    // another monitor.
    if (framed_ || !resizable_ || hwnd == nullptr || ::IsZoomed(hwnd)) return 0;
    return ::GetSystemMetricsForDpi(SM_CYSIZEFRAME, ::GetDpiForWindow(hwnd));
}

// The page covers the client area and takes its pointer input; above it, the
// strip is the top edge, with the corners as wide as the side borders.
LRESULT NativeWindow::hit_test(LPARAM point) {
    const HWND hwnd = slot_->hwnd;
    const LRESULT system = ::DefWindowProcW(hwnd, WM_NCHITTEST, 0, point);
    const int strip = top_strip();
    // The side and bottom borders keep the system's answer; just a point in the client area can
    // belong to the strip.
    if (system != HTCLIENT || strip == 0) return system;
    RECT window{};
    ::GetWindowRect(hwnd, &window);
    // The coordinates are signed, as a monitor left of or above the primary one has negative
    // positions: 0xFFF6 must read as -10, not 65526.
    const POINT at{static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
    // With the window's top at 100 and a strip of 4, rows 100 to 103 resize and row 104 is the
    // page's.
    if (at.y >= window.top + strip) return system;
    const int corner = ::GetSystemMetricsForDpi(SM_CXSIZEFRAME, ::GetDpiForWindow(hwnd)) +
                       ::GetSystemMetricsForDpi(SM_CXPADDEDBORDER, ::GetDpiForWindow(hwnd));
    if (at.x < window.left + corner) return HTTOPLEFT;
    if (at.x >= window.right - corner) return HTTOPRIGHT;
    return HTTOP;
}

// Fills the whole client area and not just content_rect(), so the strip above a frameless page
// shows the window's colour too.
void NativeWindow::paint_background(HDC context) const {
    RECT client{};
    ::GetClientRect(slot_->hwnd, &client);
    ::FillRect(context, &client, background_.get());
}

LRESULT CALLBACK NativeWindow::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<NativeWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        // The slot is filled before the first call of handle, which reads its window from there.
        self->slot_->hwnd = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<NativeWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Some messages come before WM_NCCREATE, and others could follow WM_NCDESTROY; neither has an
    // object to go to.
    if (self == nullptr) return ::DefWindowProcW(hwnd, message, wparam, lparam);
    return self->handle(message, wparam, lparam);
}

LRESULT NativeWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    // A local copy, because WM_NCDESTROY clears the slot and still has to pass the handle to the
    // system.
    const HWND hwnd = slot_->hwnd;
    switch (message) {
    case WM_NCCALCSIZE:
        if (!framed_) {
            // The client area takes the caption and the top border too; the
            // system keeps the others, and with them resizing and snapping.
            // Asked with and without the window's placement alike, so that
            // the caption never shows, not even before the first resize.
            RECT* proposed = wparam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam)->rgrc[0]
                                    : reinterpret_cast<RECT*>(lparam);
            // The default handling moves all the edges inwards, and then just the top is put back.
            // If it moves a top of 100 to 131, the client area starts at 100 again while the sides
            // and bottom stay inset.
            const LONG top = proposed->top;
            const LRESULT result = ::DefWindowProcW(hwnd, message, wparam, lparam);
            proposed->top = top;
            if (::IsZoomed(hwnd)) {
                // Maximised, the window reaches past the monitor by its frame.
                const UINT dpi = ::GetDpiForWindow(hwnd);
                // A maximised window whose top lies at -8, with a frame of 4 and a padding of 4,
                // gets its client area from 0, the monitor's edge.
                proposed->top +=
                    ::GetSystemMetricsForDpi(SM_CYFRAME, dpi) + ::GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
            }
            return result;
        }
        break;
    case WM_NCHITTEST:
        if (!framed_) return hit_test(lparam);
        break;
    case WM_ERASEBKGND:
        paint_background(reinterpret_cast<HDC>(wparam));
        // Nonzero says that the background is done, so the system does not erase it again.
        return 1;
    case WM_SIZE: {
        const bool minimized = wparam == SIZE_MINIMIZED;
        // Reports changes only: the first ordinary size is silent, as the flag starts false, and
        // coming back from minimised reports visible before the new size.
        if (minimized != minimized_) {
            minimized_ = minimized;
            if (events_.visibility) events_.visibility(!minimized);
        }
        // A minimised window has no useful client size, so the page keeps its last one.
        if (!minimized && events_.resized) events_.resized(content_rect());
        return 0;
    }
    case WM_MOVE:
        if (events_.moved) events_.moved();
        return 0;
    case WM_SETFOCUS:
        if (events_.focused) events_.focused();
        return 0;
    case WM_DPICHANGED: {
        // The system proposes a rectangle that suits the new DPI. Taking it leads to a WM_SIZE
        // when the size changes, which passes the new page area to the owner.
        const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
        ::SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_NCDESTROY: {
        // Cleared first, so that requests still queued, and the destructor if the owner deletes
        // this object below, find no window.
        slot_->hwnd = nullptr;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        // Moved to a local because the callback may delete this object, and events_ with it, while
        // it is still running.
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
    // The task holds the slot and not this control or the window, so it can run after both are
    // gone. The handle is read on the UI thread, where it is also cleared, so it cannot change in
    // between.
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
    // Posted and not sent, so the window is not destroyed inside this call, which on the UI thread
    // may have come from one of the window's own callbacks.
    return act([](HWND hwnd) { ::PostMessageW(hwnd, WM_CLOSE, 0, 0); });
}

Status Win32WindowControl::set_position(std::int32_t x, std::int32_t y) {
    return act([x, y](HWND hwnd) {
        ::SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

Status Win32WindowControl::set_size(std::uint32_t width, std::uint32_t height) {
    // The size is that of the whole window with its borders, in pixels as given; create, by
    // contrast, starts from the page's size and scales it.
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
        // A failed lookup is a success without a monitor; only a window that is gone gives an
        // error.
        if (monitor == nullptr || !::GetMonitorInfoW(monitor, &info)) return Monitor{};
        const RECT& bounds = info.rcMonitor;
        // The position may be negative but the size is not: a monitor from -1920 to 0 has left
        // -1920 and width 1920.
        return Monitor{MonitorGeometry{bounds.left, bounds.top, static_cast<std::uint32_t>(bounds.right - bounds.left),
                                       static_cast<std::uint32_t>(bounds.bottom - bounds.top)}};
    });
}

Status Win32WindowControl::act(std::function<void(HWND)> request) {
    // Success means that the request ran or was queued. If the window goes before the task's turn,
    // nothing happens and the caller is not told.
    return tell_ui(ui_, [slot = slot_, request = std::move(request)]() {
        if (slot->hwnd != nullptr) request(slot->hwnd);
    });
}

}  // namespace kestrune
