// How a webview of this program behaves: as the window of a desktop program,
// not as a browser tab. Each shell back end applies this one description to
// its webview, so what the GTK shell's tests see is what Windows users get.
#pragma once

#include <string_view>

namespace kestrune {

struct DesktopWebviewSettings {
    bool developer_tools = false;   // F12, Ctrl+Shift+I and "Inspect", with the bridge at hand
    bool browser_keys = false;      // reload, print, find, history and zoom keys; the edit keys stay
    bool zoom = false;              // Ctrl+wheel and the zoom keys
    bool pinch_zoom = false;
    bool swipe_navigation = false;  // a swipe walks the history
    bool autofill = false;          // form suggestions
    bool password_saving = false;
    bool status_bar = false;        // a link's address at the bottom of the page
    bool app_regions = true;        // "app-region: drag" moves the window, where the webview supports it
};

// The settings of every webview. Only a development build (configured with
// KESTRUNE_DEVELOPER_TOOLS) has the developer tools.
DesktopWebviewSettings desktop_webview_settings(bool development_build);
DesktopWebviewSettings desktop_webview_settings();

// Whether a context menu entry stays: only what a text field needs (cut,
// copy, paste and select all). `name` is the entry's command as WebView2
// names it ("cut", "pasteAndMatchStyle", "inspectElement"); the GTK shell
// maps its own actions to these names.
bool is_edit_menu_item(std::string_view name);

}  // namespace kestrune
