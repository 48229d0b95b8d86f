// The window of the webview that made a call, as the shell hands it to the
// commands that act on their own window.
#pragma once

namespace kestrune {

class WindowHandle {
public:
    virtual ~WindowHandle() = default;
};

}  // namespace kestrune
