// The one entry point of the webview shell. The build links one back end:
// gtk/ (GTK 3 + WebKitGTK) on Linux, webview2/ on Windows.
#pragma once

#include <string_view>

#include "shell/shell_config.hpp"

namespace kestrune {

// The fixed origin the pages are served from, the same for both windows and
// from run to run; it has no trailing "/".
extern const std::string_view kAppOrigin;

// Creates the windows, runs the start-up hook once inside the event loop and
// then the loop on the calling thread, which becomes the UI thread. Returns
// the process's exit code once the last window has closed (0), or after one
// line on standard error when no window can be shown at all (101 without a
// display, 1 without the WebView2 runtime). A failed start-up hook ends the
// process with status 1 after the shell's own line, which repeats the hook's
// error.
int run_shell(const ShellConfig& config);

}  // namespace kestrune
