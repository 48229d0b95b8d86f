/*
 * Supplies the shell back ends with one set of webview defaults and one allow-list for context
 * menu entries, both without shared state.
 */
#include "shell/desktop_webview.hpp"

#include <algorithm>
#include <array>

namespace kestrune {

DesktopWebviewSettings desktop_webview_settings(bool development_build) {
    DesktopWebviewSettings settings;
    // Only this field depends on the build; the others keep the header's defaults.
    settings.developer_tools = development_build;
    return settings;
}

DesktopWebviewSettings desktop_webview_settings() {
    return desktop_webview_settings(KESTRUNE_DEVELOPMENT_BUILD != 0);
}

bool is_edit_menu_item(std::string_view name) {
    static constexpr std::array<std::string_view, 5> kEditItems = {"cut", "copy", "paste", "pasteAndMatchStyle",
                                                                   "selectAll"};
    return std::ranges::find(kEditItems, name) != kEditItems.end();
}

}  // namespace kestrune
