/*
 * Answers the shell's permission questions from tables compiled into the program. The constructor
 * flattens the grants into one set of command keys, and allows() searches that set only after the
 * origin and the window label have passed. has_manifest() reads a separate list of modules, and
 * opener_may_open() tests a URL against the opener's scope through matches_url_pattern(). Nothing
 * changes the set after construction.
 */
#include "app/permissions.hpp"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <utility>

namespace kestrune {

namespace {

struct ModuleGrant {
    std::string_view module;
    std::initializer_list<std::string_view> commands;
};

// The commands that the default sets of the core modules, the opener and the
// update plugin allow: 94 in all.
const std::initializer_list<ModuleGrant> kGrantedCommands{
    {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
             "shell_version", "version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
              "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
              "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
              "set_checked", "set_enabled", "set_icon", "set_text", "text"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
              "resolve_directory"}},
    {"resources", {"close"}},
    {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
              "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
              "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"available_monitors", "current_monitor", "cursor_position", "get_all_windows",
                "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top",
                "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
                "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable",
                "is_visible", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
                "scale_factor", "theme", "title"}},
};

// Modules with a manifest: the core modules (keyed "core:{module}"), the
// opener, the update plugin and the screenshot manifest that nothing grants.
constexpr std::string_view kManifests[] = {"core", "app",  "event",  "image",       "menu",   "path",
                                           "resources", "tray", "webview", "window", "opener",
                                           "screenshots", "updater"};

}  // namespace

AppPermissions::AppPermissions() {
    // Each key joins module and command, so a grant holds for its own module only: "close" under
    // "resources" gives "plugin:resources|close", while "plugin:window|close" is not in the set.
    for (const ModuleGrant& grant : kGrantedCommands)
        for (std::string_view command : grant.commands)
            allowed_.insert("plugin:" + std::string(grant.module) + "|" + std::string(command));
}

// True says only that the name is listed, not that a command of it is allowed: "core" and
// "screenshots" are listed but have no entry among the grants.
bool AppPermissions::has_manifest(std::string_view plugin) const {
    return std::ranges::find(kManifests, plugin) != std::end(kManifests);
}

// All three conditions must hold, and both granted windows share the same set. The command must be
// the full key; a bare name such as "get_table_data" is not in the set and gives false.
bool AppPermissions::allows(std::string_view command, std::string_view window_label,
                            bool app_origin) const {
    if (!app_origin) return false;
    if (std::ranges::find(kGrantedWindows, window_label) == kGrantedWindows.end()) return false;
    return allowed_.contains(command);
}

bool AppPermissions::opener_may_open(std::string_view url) const {
    // A scheme is case-insensitive; compare it in its canonical lower case.
    std::string canonical(url);
    const std::size_t colon = canonical.find(':');
    // Only the part before the first colon is lowered, so "MAILTO:Bob" becomes "mailto:Bob". Text
    // without a colon stays as it is and matches nothing, because every scope pattern contains
    // one.
    if (colon != std::string::npos)
        std::transform(canonical.begin(), canonical.begin() + static_cast<std::ptrdiff_t>(colon),
                       canonical.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::ranges::any_of(kOpenerScope,
                               [&](std::string_view pattern) { return matches_url_pattern(pattern, canonical); });
}

bool matches_url_pattern(std::string_view pattern, std::string_view url) {
    // Iterative wildcard match with one backtrack point: linear in practice.
    std::size_t p = 0, u = 0, star = std::string_view::npos, mark = 0;
    while (u < url.size()) {
        // Tested before the literal comparison, so that a "*" in the URL cannot use up the
        // pattern's wildcard as an ordinary character.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = u;
        } else if (p < pattern.size() && pattern[p] == url[u]) {
            ++p;
            ++u;
        } else if (star != std::string_view::npos) {
            // On a mismatch the latest "*" takes one more character and the rest of the pattern is
            // tried again. With "a*bc" on "abbc", the "c" fails at the second "b", so the star
            // takes the first "b" and "bc" then matches.
            p = star + 1;
            u = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The whole pattern must be used up: "tel:" fits "tel:*" because the star may stand for
    // nothing, but "tel" leaves ":*" over and fails.
    return p == pattern.size();
}

}  // namespace kestrune
