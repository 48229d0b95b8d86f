// The shell on Linux: one GTK 3 window with a WebKitGTK webview per
// configured window, pages from the application's own origin
// "kestrune://localhost/", and the bridge over a script message handler.
#pragma once

#include "shell/shell_config.hpp"

namespace kestrune {

inline constexpr std::string_view kAppOrigin = "kestrune://localhost";

// Creates the windows, runs the start-up hook and then the event loop on the
// calling thread (which becomes the UI thread). Returns 0 once the last window
// has closed, or 101 after one line on standard error when there is no display
// to open windows on. A failed start-up hook ends the process with status 1
// after the shell's own line, which repeats the hook's error.
int run_gtk_shell(const ShellConfig& config);

}  // namespace kestrune
