// What the application may ask of one window and of the application. Every
// call may come from any thread: the shell carries it to its UI event loop,
// and a query waits there for the answer. Errors carry the whole text that
// reaches the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace kestrune {

inline constexpr std::string_view kSendToWebviewFailed =
    "runtime error: failed to send message to the webview";
inline constexpr std::string_view kReceiveFromWebviewFailed =
    "runtime error: failed to receive message from webview";

// Full monitor bounds in physical pixels, desktop coordinates.
struct MonitorGeometry {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class WindowControl {
public:
    virtual ~WindowControl() = default;

    virtual const std::string& label() const = 0;
    virtual Result<bool> is_maximized() = 0;
    virtual Status maximize() = 0;
    virtual Status unmaximize() = 0;
    virtual Status minimize() = 0;
    virtual Status close() = 0;
    virtual Status set_position(std::int32_t x, std::int32_t y) = 0;  // physical pixels
    virtual Status set_size(std::uint32_t width, std::uint32_t height) = 0;
    // The monitor nearest to the window; nothing when it has none.
    virtual Result<std::optional<MonitorGeometry>> current_monitor() = 0;
};

class AppControl {
public:
    virtual ~AppControl() = default;

    // Ends the process with this code; never fails.
    virtual void exit(int code) = 0;
    // Sends a shell event to every page that listens for it; `payload` is
    // JSON text. A control without pages has nobody to tell.
    virtual void emit(const std::string& /*event*/, const std::string& /*payload*/) {}
};

}  // namespace kestrune
