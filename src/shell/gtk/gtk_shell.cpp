/*
 * Runs the program's windows on GTK 3 and WebKitGTK: run_shell sets up the router, the custom
 * scheme and one webview per configured window, then blocks in the GTK loop. Script messages enter
 * through on_script_message and go to the router together with the page they came from; answers
 * return through GtkPage, which posts a script to the UI thread. Windows are known by number in
 * one shared state table. Callbacks and queued tasks look the number up again instead of keeping a
 * pointer, so work that outlives its window finds nothing and stops.
 */
#include "shell/run_shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/end_process.hpp"
#include "platform/fatal_message.hpp"
#include "shell/app_request.hpp"
#include "shell/app_url.hpp"
#include "shell/bridge_message.hpp"
#include "shell/bridge_script.hpp"
#include "shell/desktop_webview.hpp"
#include "shell/opener.hpp"
#include "shell/ui_thread.hpp"

namespace kestrune {

// The part before "://" has to equal kScheme, or requests for these pages would not reach
// on_app_scheme.
const std::string_view kAppOrigin = "kestrune://localhost";

namespace {

constexpr const char* kScheme = "kestrune";
// The script text in run_shell names this handler literally as messageHandlers.kestrune, so the
// two change together.
constexpr const char* kMessageHandler = "kestrune";

// True while the event loop runs; requests from other threads are refused
// before it starts and after it ends.
std::atomic<bool> ui_running{false};

// Hands work to the GTK main loop from any thread; the tasks share one priority, so they run in
// the order they were posted.
class GtkUiQueue final : public UiQueue {
public:
    // A thread owns the default context only while it has acquired it, as gtk_main does, so this
    // is false even on the start-up thread before the loop.
    bool is_ui_thread() const override { return g_main_context_is_owner(g_main_context_default()); }
    bool post(std::function<void()> task) override {
        if (!ui_running.load()) return false;
        // The task moves to the heap because it outlives this call. GLib calls the second lambda
        // when it drops the source, which frees the task after its single run.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(task)),
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
        return true;
    }
};
GtkUiQueue ui;

bool is_app_uri(const char* uri) { return uri != nullptr && is_app_url(uri, kAppOrigin); }

class GtkPage;

// Held by ShellState from create_window until the window's destroy signal; the two widget pointers
// are borrowed from GTK and hold no reference.
struct WebviewEntry {
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    std::string label;
    std::shared_ptr<GtkPage> page;  // the document shown now
};

// Everything below is touched on the UI thread only.
struct ShellState {
    const ShellConfig* config = nullptr;
    std::unique_ptr<BridgeRouter> router;
    std::map<std::uint64_t, WebviewEntry> views;
    std::uint64_t next_view = 1;
};
ShellState* state = nullptr;

// The map does not move its nodes, so the pointer holds until on_window_destroyed erases the
// entry. Use it within the current callback and look it up again in a later one.
WebviewEntry* find_view(std::uint64_t id) {
    const auto it = state->views.find(id);
    return it == state->views.end() ? nullptr : &it->second;
}

// Carries only the window's number and label, so it may outlive the window: queries then fail and
// requests do nothing.
class GtkWindowControl final : public WindowControl {
public:
    GtkWindowControl(std::uint64_t view, std::string label) : view_(view), label_(std::move(label)) {}

    const std::string& label() const override { return label_; }

    Result<bool> is_maximized() override {
        return ask_ui<bool>(ui, [view = view_]() -> Result<bool> {
            WebviewEntry* entry = find_view(view);
            if (!entry) return fail(std::string(kReceiveFromWebviewFailed));
            return static_cast<bool>(gtk_window_is_maximized(entry->window));
        });
    }
    Status maximize() override { return act([](GtkWindow* w) { gtk_window_maximize(w); }); }
    Status unmaximize() override { return act([](GtkWindow* w) { gtk_window_unmaximize(w); }); }
    Status minimize() override { return act([](GtkWindow* w) { gtk_window_iconify(w); }); }
    Status close() override { return act([](GtkWindow* w) { gtk_window_close(w); }); }

    // GTK places and sizes in logical pixels; the commands speak physical ones.
    Status set_position(std::int32_t x, std::int32_t y) override {
        return act([x, y](GtkWindow* w) {
            const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
            // Integer division rounds toward zero: at scale 2, x 101 becomes 50 and -3 becomes -1.
            gtk_window_move(w, x / scale, y / scale);
        });
    }
    Status set_size(std::uint32_t width, std::uint32_t height) override {
        return act([width, height](GtkWindow* w) {
            const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
            // A size below one logical pixel is raised to 1, since GTK refuses zero: at scale 2,
            // width 1 divides to 0 and becomes 1, while 801 becomes 400.
            gtk_window_resize(w, std::max(1, static_cast<int>(width) / scale),
                              std::max(1, static_cast<int>(height) / scale));
        });
    }

    Result<std::optional<MonitorGeometry>> current_monitor() override {
        using Monitor = std::optional<MonitorGeometry>;
        return ask_ui<Monitor>(ui, [view = view_]() -> Result<Monitor> {
            WebviewEntry* entry = find_view(view);
            if (!entry) return fail(std::string(kReceiveFromWebviewFailed));
            GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(entry->window));
            // A window not realized yet has no GdkWindow; that is an empty success, unlike the
            // error for a window that is gone.
            if (!surface) return Monitor{};
            GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(surface), surface);
            if (!monitor) return Monitor{};
            GdkRectangle bounds;
            gdk_monitor_get_geometry(monitor, &bounds);
            const int scale = gdk_monitor_get_scale_factor(monitor);
            // Back to physical pixels: a 1280 by 720 monitor at x 1280 with scale 2 reports x 2560
            // and size 2560 by 1440.
            return Monitor{MonitorGeometry{bounds.x * scale, bounds.y * scale,
                                          static_cast<std::uint32_t>(bounds.width * scale),
                                          static_cast<std::uint32_t>(bounds.height * scale)}};
        });
    }

private:
    // Shared path of the requests that return no value. The lambda copies the number and the
    // request, and a missing window is skipped without an error.
    template <class Request>
    Status act(Request request) {
        return tell_ui(ui, [view = view_, request]() {
            if (WebviewEntry* entry = find_view(view)) request(entry->window);
        });
    }

    std::uint64_t view_;
    std::string label_;
};

class GtkAppControl final : public AppControl {
public:
    void exit(int code) override {
        const auto end = [code]() { platform::end_process(code); };
        // A failed tell_ui must not leave the program running, so the calling thread then ends the
        // process itself.
        if (!tell_ui(ui, end)) end();
    }
    // The router exists before any caller can hold this control; the hub is thread-safe.
    void emit(const std::string& event, const std::string& payload) override {
        state->router->events().emit(event, payload);
    }
};

class GtkPage final : public Page {
public:
    // window_ is built from the member label_, since the parameter has been moved from by then;
    // this relies on label_ being declared before window_. The atomic counter gives each page its
    // own serial, across all views.
    GtkPage(std::uint64_t view, std::string label, bool app_origin)
        : view_(view), serial_(next_serial++), label_(std::move(label)), app_origin_(app_origin),
          window_(std::make_shared<GtkWindowControl>(view, label_)) {}

    std::uint64_t serial() const { return serial_; }

    const std::string& window_label() const override { return label_; }
    bool is_app_origin() const override { return app_origin_; }
    std::shared_ptr<WindowControl> window() override { return window_; }

    // The value is pasted in as a script expression, so it must be JSON text: id 7 with value [1]
    // runs window.__KESTRUNE__.__reply(7,true,[1]).
    void reply(std::uint64_t id, bool ok, const std::string& value) override {
        run_script("window.__KESTRUNE__.__reply(" + std::to_string(id) + "," + (ok ? "true" : "false") +
                   "," + value + ")");
    }
    void call(std::uint64_t callback, const std::string& payload) override {
        run_script("window.__KESTRUNE__.__call(" + std::to_string(callback) + "," + payload + ")");
    }

    void begin_window_drag(bool double_press) override {
        ui.post([view = view_, double_press]() {
            WebviewEntry* entry = find_view(view);
            if (!entry) return;
            if (double_press) {
                if (gtk_window_is_maximized(entry->window))
                    gtk_window_unmaximize(entry->window);
                else
                    gtk_window_maximize(entry->window);
                return;
            }
            GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(entry->window));
            if (!surface) return;
            GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(surface)));
            GdkModifierType buttons;
            gdk_window_get_device_position(surface, pointer, nullptr, nullptr, &buttons);
            // The press may have ended while the message travelled; a move
            // started without a held button would leave the window following the pointer.
            if (!(buttons & GDK_BUTTON1_MASK)) return;
            int root_x = 0, root_y = 0;
            gdk_device_get_position(pointer, nullptr, &root_x, &root_y);
            gtk_window_begin_move_drag(entry->window, 1, root_x, root_y, GDK_CURRENT_TIME);
        });
    }

private:
    // Delivered only if this document is still the one its webview shows.
    void run_script(std::string script) {
        // The serial is captured now and compared when the task runs. If page 4 asked and its
        // webview has since committed page 5, the script is dropped, so a new document does not
        // receive an answer to an id it did not issue.
        ui.post([view = view_, serial = serial_, script = std::move(script)]() {
            WebviewEntry* entry = find_view(view);
            if (!entry || !entry->page || entry->page->serial() != serial) return;
            webkit_web_view_evaluate_javascript(entry->view, script.c_str(), static_cast<gssize>(script.size()),
                                                nullptr, nullptr, nullptr, nullptr, nullptr);
        });
    }

    static inline std::atomic<std::uint64_t> next_serial{1};
    std::uint64_t view_;
    std::uint64_t serial_;
    std::string label_;
    bool app_origin_;
    std::shared_ptr<GtkWindowControl> window_;
};

class DesktopOpener final : public Opener {
public:
    Status open_url(const std::string& url) override {
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
        std::string message = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        return fail("Failed to open url " + url + ": " + message);
    }
};

// create_window stores no page, so a message that arrives before the first commit signal gets one
// made here from the address the view has then. Later messages share it until the next commit, and
// with it one serial.
std::shared_ptr<GtkPage> current_page(std::uint64_t id, WebviewEntry& entry) {
    if (!entry.page)
        entry.page = std::make_shared<GtkPage>(id, entry.label, is_app_uri(webkit_web_view_get_uri(entry.view)));
    return entry.page;
}

// The number travels inside the signal's data pointer, not as a pointer to the entry, so a late
// signal for a destroyed window finds nothing.
void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    const auto id = static_cast<std::uint64_t>(GPOINTER_TO_SIZE(data));
    WebviewEntry* entry = find_view(id);
    if (!entry) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    // A text of more UTF-16 units than the limit has more UTF-8 bytes too:
    // only its head, where the id stands, is copied out of the page.
    g_autoptr(JSCValue) length = jsc_value_object_get_property(value, "length");
    if (jsc_value_to_double(length) > static_cast<double>(kMaxBridgeMessageBytes)) {
        g_autoptr(JSCValue) head = jsc_value_object_invoke_method(
            value, "slice", G_TYPE_INT, 0, G_TYPE_INT, static_cast<int>(kBridgeMessageHeadBytes), G_TYPE_NONE);
        g_autofree char* text = jsc_value_to_string(head);
        state->router->handle(current_page(id, *entry), oversized_bridge_message(text));
        return;
    }
    // Half a surrogate pair has no UTF-8 form, and the conversion would stop
    // there: it reads as U+FFFD, as the browser writes such text.
    g_autoptr(JSCValue) well_formed = jsc_value_object_invoke_method(value, "toWellFormed", G_TYPE_NONE);
    // Where toWellFormed gives no string, as in an engine that lacks it, the original value is
    // converted.
    g_autofree char* text = jsc_value_to_string(jsc_value_is_string(well_formed) ? well_formed : value);
    state->router->handle(current_page(id, *entry), text);
}

// A new document gets a new page: answers for the old one are dropped.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    // Before the commit the view still shows the old document, whose answers must still arrive.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const auto id = static_cast<std::uint64_t>(GPOINTER_TO_SIZE(data));
    // The event hub holds pages weakly, so replacing the pointer also lets the old document's
    // listeners lapse once nothing else holds that page.
    if (WebviewEntry* entry = find_view(id))
        entry->page = std::make_shared<GtkPage>(id, entry->label, is_app_uri(webkit_web_view_get_uri(view)));
}

LinkClick link_click(WebKitNavigationAction* action, bool new_window) {
    const guint modifiers = webkit_navigation_action_get_modifiers(action);
    return {.on_link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
            .button = webkit_navigation_action_get_mouse_button(action),
            .ctrl_or_shift = (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0,
            .alt_or_meta = (modifiers & (GDK_MOD1_MASK | GDK_META_MASK)) != 0,
            .new_window = new_window};
}

// The main frame stays on the application's origin. New windows are never
// made; a click meant for one goes to the desktop's handler when the opener
// takes it.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    // A new window is refused even for the application's own address, which leaves create_window
    // as the only place that makes webviews.
    if (!new_window && (is_app_uri(uri) || (uri && std::string_view(uri) == "about:blank"))) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // A plain left click on an https link stops here with no effect; with Ctrl held the same click
    // is still ignored as a navigation, but the address goes to the opener.
    webkit_policy_decision_ignore(decision);
    if (uri && is_opener_click(link_click(action, new_window), uri)) {
        DesktopOpener opener;
        (void)opener.open_url(uri);
    }
    return TRUE;
}

// Every request on the origin is answered from memory.
void on_app_scheme(WebKitURISchemeRequest* request, gpointer) {
    if (!is_app_uri(webkit_uri_scheme_request_get_uri(request))) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    answer_app_request(state->config->serve, webkit_uri_scheme_request_get_path(request), [request](ServedFile& file) {
        // The body moves to the heap and GBytes frees it when the last reader lets go, so the file
        // is not copied and may be read after this callback has returned.
        auto* body = new std::vector<std::uint8_t>(std::move(file.body));
        GBytes* bytes = g_bytes_new_with_free_func(
            body->data(), body->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* response =
            webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
        webkit_uri_scheme_response_set_status(response, static_cast<guint>(file.status),
                                              std::string(reason_phrase(file.status)).c_str());
        webkit_uri_scheme_response_set_content_type(response, file.content_type.c_str());
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
        g_bytes_unref(bytes);
        return true;
    });
}

// The names that the context menu's entries go by in `is_edit_menu_item`.
std::string_view menu_item_name(WebKitContextMenuAction action) {
    switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        return "cut";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        return "copy";
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        return "paste";
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
        return "pasteAndMatchStyle";
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        return "selectAll";
    // Actions without a name here match nothing in is_edit_menu_item, so on_context_menu removes
    // them; separators are among them.
    default:
        return {};
    }
}

// The browser's menu keeps what a text field needs; with nothing left, no menu.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    // Removing an entry edits the menu's own list, so the walk goes over a copy; the entries
    // themselves are not copied.
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* item = items; item != nullptr; item = item->next) {
        auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
        if (!is_edit_menu_item(menu_item_name(webkit_context_menu_item_get_stock_action(entry))))
            webkit_context_menu_remove(menu, entry);
    }
    g_list_free(items);
    return webkit_context_menu_get_n_items(menu) == 0;
}

void on_window_destroyed(GtkWidget*, gpointer data) {
    // Erasing first lets the last window see an empty table; gtk_main then returns and run_shell
    // ends with 0. A window that was never shown counts as well.
    state->views.erase(static_cast<std::uint64_t>(GPOINTER_TO_SIZE(data)));
    if (state->views.empty()) gtk_main_quit();
}

void create_window(WebKitWebContext* context, const ShellWindow& wanted, const std::string& script) {
    const std::uint64_t id = state->next_view++;
    gpointer data = GSIZE_TO_POINTER(static_cast<gsize>(id));

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Injected into the top frame only and before the document's own scripts run, so a page finds
    // the bridge in place and embedded frames do not get it.
    WebKitUserScript* bridge = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);
    // Connected before the handler is registered, so no message can arrive unheard.
    g_signal_connect(content, (std::string("script-message-received::") + kMessageHandler).c_str(),
                     G_CALLBACK(on_script_message), data);
    webkit_user_content_manager_register_script_message_handler(content, kMessageHandler);

    const DesktopWebviewSettings wanted_settings = desktop_webview_settings();
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, wanted_settings.developer_tools);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, wanted_settings.swipe_navigation);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              content, "settings", settings, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    // Until the page paints, the window's own colour instead of white.
    const GdkRGBA background{((wanted.background >> 16) & 0xFF) / 255.0, ((wanted.background >> 8) & 0xFF) / 255.0,
                             (wanted.background & 0xFF) / 255.0, 1.0};
    // The colour is read as 0xRRGGBB: 0x336699 gives 0.2, 0.4 and 0.6, fully opaque.
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), data);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), wanted.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(wanted.width), static_cast<int>(wanted.height));
    gtk_window_set_decorated(GTK_WINDOW(window), wanted.decorations);
    gtk_window_set_resizable(GTK_WINDOW(window), wanted.resizable);
    gtk_widget_set_name(window, wanted.label.c_str());
    // The view starts with a floating reference; the container takes it over, and destroying the
    // window releases the view.
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), data);

    // The entry must exist before the load starts, or on_load_changed and on_script_message would
    // find no view for this number.
    state->views[id] = WebviewEntry{GTK_WINDOW(window), WEBKIT_WEB_VIEW(view), wanted.label, nullptr};
    const std::string url = app_page_url(kAppOrigin, wanted.url);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
    if (wanted.maximized) gtk_window_maximize(GTK_WINDOW(window));
    if (wanted.visible) gtk_widget_show_all(window);
}

void set_default_icon(const std::vector<std::uint8_t>& image) {
    if (image.empty()) return;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    const bool written = gdk_pixbuf_loader_write(loader, image.data(), image.size(), nullptr);
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);  // always, before the loader goes
    if (written && closed) {
        // The pixbuf belongs to the loader; GTK takes its own reference before the loader is
        // released below.
        if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_default_icon(icon);
    }
    g_object_unref(loader);
}

}  // namespace

// Has to run before run_shell, because GTK and WebKit read these variables as they start.
void prepare_shell_process() {
    // Both pages are drawn in software. A GL renderer buys them nothing, yet
    // GTK's GL check, WebKit's DMA-BUF renderer and its query for a render
    // device each load one into this process: without a GPU that is Mesa's
    // llvmpipe, some 50 MB resident and eight threads. The web processes
    // then draw in software too, in half the memory. A user's own setting of
    // any of these stands.
    g_setenv("GDK_GL", "disable", FALSE);
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    g_setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null", FALSE);
}

// Blocks until the last window is destroyed. The opener and the state are static, so pointers and
// references to them, such as the state that emit reads on another thread, stay valid after the
// loop has ended.
int run_shell(const ShellConfig& config) {
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "error while running the application: cannot open the display\n");
        return 101;
    }
    static DesktopOpener opener;
    static ShellState shell_state;
    state = &shell_state;
    state->config = &config;
    auto app = std::make_shared<GtkAppControl>();
    state->router = std::make_unique<BridgeRouter>(*config.permissions, opener, config.invoke, app, config.identity,
                                                   config.after_large_message);

    WebKitWebContext* context = webkit_web_context_get_default();
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // The scheme has to be in place before create_window, which starts loading its page at once.
    // Marked secure, it gives the pages the features browsers keep for secure contexts.
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    webkit_web_context_register_uri_scheme(context, kScheme, on_app_scheme, nullptr, nullptr);

    set_default_icon(config.window_icon);
    const std::string script =
        bridge_script("text => window.webkit.messageHandlers.kestrune.postMessage(text)", true);
    for (const ShellWindow& wanted : config.windows) create_window(context, wanted, script);

    // The hook runs once, inside the loop, after every window exists.
    auto* hook = new std::function<void()>([&config, app]() {
        if (!config.setup) return;
        if (auto ready = config.setup(app); !ready) {
            platform::show_fatal_message("error while running the application: " + ready.error().text());
            platform::end_process(1);
        }
    });
    // High priority puts the hook ahead of tasks posted through ui, which use the default one.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        hook, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });

    // Set before the loop starts, so the hook can already post; cleared after it, because a task
    // queued then would not run.
    ui_running.store(true);
    gtk_main();
    ui_running.store(false);
    return 0;
}

}  // namespace kestrune
