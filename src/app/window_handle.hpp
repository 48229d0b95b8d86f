// The window of the webview that made a call, as the shell hands it to the
// commands that act on their own window: the shell's window control.
#pragma once

#include "shell/window_control.hpp"

namespace kestrune {

using WindowHandle = WindowControl;

}  // namespace kestrune
