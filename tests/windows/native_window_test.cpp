// The frameless window's edges and colours, and what it tells its webview
// about minimising: real Win32 windows under Wine, without a webview.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "shell/webview2/native_window.hpp"

namespace kestrune {
namespace {

// Red is in the high byte here, while a Win32 COLORREF keeps it in the low byte; the background
// test compares against RGB(0xF6, 0xF8, 0xFE) to catch swapped channels.
constexpr std::uint32_t kCanvas = 0xF6F8FE;

// The width and height are those of the page, not of the outer window.
ShellWindow frameless() {
    return {.label = "main", .title = "Main App", .url = "index.html", .width = 800, .height = 600,
            .decorations = false, .background = kCanvas};
}

// WM_NCHITTEST takes screen coordinates, not client ones, and its result names the part of the
// window at that point, so no real mouse is needed.
LRESULT hit_at(HWND hwnd, int x, int y) {
    return ::SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(x, y));
}

TEST(NativeWindowTest, AFramelessWindowKeepsATopEdgeAboveItsPage) {
    auto window = NativeWindow::create(frameless(), {});
    ASSERT_TRUE(window) << window.error().text();
    const HWND hwnd = (*window)->hwnd();
    // The height depends on the window's DPI, so it is asked for and not written as a number.
    const int strip = ::GetSystemMetricsForDpi(SM_CYSIZEFRAME, ::GetDpiForWindow(hwnd));
    ASSERT_GT(strip, 0);

    // The page gets the configured size, below the strip.
    RECT client{};
    ::GetClientRect(hwnd, &client);
    const RECT content = (*window)->content_rect();
    // The strip lies inside the client area: the page starts below it and reaches the client's
    // bottom, so the client is 600 plus the strip high.
    EXPECT_EQ(content.top, strip);
    EXPECT_EQ(content.right - content.left, 800);
    EXPECT_EQ(content.bottom - content.top, 600);
    EXPECT_EQ(content.bottom, client.bottom);

    RECT outer{};
    ::GetWindowRect(hwnd, &outer);
    const int middle = (outer.left + outer.right) / 2;
    EXPECT_EQ(hit_at(hwnd, middle, outer.top), HTTOP);
    // With a strip of 4 pixels, rows 0 to 3 pull the edge and row 4 is already the page.
    EXPECT_EQ(hit_at(hwnd, middle, outer.top + strip - 1), HTTOP);
    EXPECT_EQ(hit_at(hwnd, middle, outer.top + strip), HTCLIENT);
    EXPECT_EQ(hit_at(hwnd, outer.left + 1, outer.top), HTTOPLEFT);
    // The right side of a RECT is exclusive, so right - 2 is one pixel in from the last column, as
    // left + 1 is from the first.
    EXPECT_EQ(hit_at(hwnd, outer.right - 2, outer.top), HTTOPRIGHT);

    // Maximised, there is no edge to pull: the page starts at the top.
    ::ShowWindow(hwnd, SW_MAXIMIZE);
    ASSERT_TRUE(::IsZoomed(hwnd));
    EXPECT_EQ((*window)->content_rect().top, 0);
    ::GetWindowRect(hwnd, &outer);
    ::GetClientRect(hwnd, &client);
    // A maximised window's outer rectangle can reach beyond the monitor, so the point is taken
    // from the client area's own origin.
    POINT top_of_client{0, 0};
    ::ClientToScreen(hwnd, &top_of_client);
    EXPECT_EQ(hit_at(hwnd, top_of_client.x + 100, top_of_client.y), HTCLIENT);
}

// The strip needs both conditions, no decorations and a resizable window; each case here takes one
// of them away.
TEST(NativeWindowTest, AFramedWindowAndAFixedOneHaveNoStrip) {
    ShellWindow framed = frameless();
    framed.decorations = true;
    ShellWindow fixed = frameless();
    fixed.resizable = false;
    for (const ShellWindow& wanted : {framed, fixed}) {
        auto window = NativeWindow::create(wanted, {});
        ASSERT_TRUE(window) << window.error().text();
        const RECT content = (*window)->content_rect();
        EXPECT_EQ(content.top, 0) << wanted.decorations;
        EXPECT_EQ(content.bottom - content.top, 600) << wanted.decorations;
    }
}

// Until the page paints, the window shows its own colour, not white.
TEST(NativeWindowTest, TheBackgroundIsTheWindowsColour) {
    auto window = NativeWindow::create(frameless(), {});
    ASSERT_TRUE(window) << window.error().text();
    const HDC screen = ::GetDC(nullptr);
    const HDC memory = ::CreateCompatibleDC(screen);
    // The bitmap is made from the screen's context because a new memory context is monochrome and
    // would lose the colour. Its size covers both pixels read below.
    const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 900, 700);
    const HGDIOBJ old = ::SelectObject(memory, bitmap);
    // WM_ERASEBKGND paints into the context given in wParam, so the colour can be read from memory
    // whatever the screen shows. A nonzero result says that the window did the erasing.
    EXPECT_NE(::SendMessageW((*window)->hwnd(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory), 0), 0);
    EXPECT_EQ(::GetPixel(memory, 2, 2), RGB(0xF6, 0xF8, 0xFE));
    EXPECT_EQ(::GetPixel(memory, 400, 300), RGB(0xF6, 0xF8, 0xFE));
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
}

TEST(NativeWindowTest, MinimisingHidesThePageAndRestoringShowsIt) {
    std::vector<bool> told;
    NativeWindowEvents events;
    // The callback holds a reference to told, which is declared before the window and so outlives
    // it.
    events.visibility = [&told](bool visible) { told.push_back(visible); };
    auto window = NativeWindow::create(frameless(), std::move(events));
    ASSERT_TRUE(window) << window.error().text();
    const HWND hwnd = (*window)->hwnd();
    EXPECT_TRUE(told.empty()) << "shown at start: no change to tell";

    ::ShowWindow(hwnd, SW_MINIMIZE);
    ASSERT_TRUE(::IsIconic(hwnd));
    ::ShowWindow(hwnd, SW_RESTORE);
    ::ShowWindow(hwnd, SW_MAXIMIZE);  // shown all along: nothing more to tell
    ::ShowWindow(hwnd, SW_MINIMIZE);
    ::ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    // Five changes of state give four reports: minimise false, restore true, maximise nothing,
    // minimise false, show maximised true.
    EXPECT_EQ(told, (std::vector<bool>{false, true, false, true}));
}

}  // namespace
}  // namespace kestrune
