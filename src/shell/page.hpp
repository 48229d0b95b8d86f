// One loaded document in a webview, as the bridge sees it. A webview that
// loads a new document gets a new Page, so an answer meant for the old one is
// dropped instead of reaching a page that never asked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "shell/window_control.hpp"

namespace kestrune {

class Page {
public:
    virtual ~Page() = default;

    // The label of the window that shows the page: taken from the webview,
    // never from a message.
    virtual const std::string& window_label() const = 0;
    // Whether the document comes from the application's own origin.
    virtual bool is_app_origin() const = 0;
    virtual std::shared_ptr<WindowControl> window() = 0;

    // Both may be called from any thread; they do nothing once the page is gone.
    // `value` is JSON text.
    virtual void reply(std::uint64_t id, bool ok, const std::string& value) = 0;
    virtual void call(std::uint64_t callback, const std::string& payload) = 0;

    // A press on the page's drag region: move the window, or on a double
    // press toggle its maximised state.
    virtual void begin_window_drag(bool double_press) = 0;
};

}  // namespace kestrune
