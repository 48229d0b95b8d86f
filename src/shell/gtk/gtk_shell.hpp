// The shell on Linux: one GTK 3 window with a WebKitGTK webview per
// configured window, pages from the application's own origin
// "kestrune://localhost/", and the bridge over a script message handler.
#pragma once

#include "shell/shell_config.hpp"

namespace kestrune {

inline constexpr std::string_view kAppOrigin = "kestrune://localhost";

// Creates the windows, runs the start-up hook and then the event loop on the
// calling thread (which becomes the UI thread). Returns 0 once the last window
// has closed; a failure to create a window or a failed hook is fatal and
// answers non-zero after writing the shell's own line to standard error.
int run_gtk_shell(const ShellConfig& config);

}  // namespace kestrune
