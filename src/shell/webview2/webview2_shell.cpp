// The shell on Windows: one Win32 window with a WebView2 webview per
// configured window, pages from the application's own origin served from
// memory, and the bridge over the webview's postMessage.
#include <windows.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "WebView2.h"
#include "platform/end_process.hpp"
#include "platform/fatal_message.hpp"
#include "platform/win/system_error_line.hpp"
#include "shell/app_request.hpp"
#include "shell/app_url.hpp"
#include "shell/bridge_message.hpp"
#include "shell/bridge_script.hpp"
#include "shell/desktop_webview.hpp"
#include "shell/opener.hpp"
#include "shell/run_shell.hpp"
#include "shell/ui_thread.hpp"
#include "shell/webview2/com.hpp"
#include "shell/webview2/message_window_queue.hpp"
#include "shell/webview2/native_window.hpp"
#include "shell/webview2/webview2_loader.hpp"

namespace kestrune {

// A ".localhost" name never leaves the machine; the webview answers its
// requests from the asset table before any network is asked.
const std::string_view kAppOrigin = "http://kestrune.localhost";

namespace {

class WebView2Page;

struct WebviewEntry {
    const ShellWindow* wanted = nullptr;
    std::string label;
    std::unique_ptr<NativeWindow> window;
    std::shared_ptr<Win32WindowControl> control;
    com::Ptr<ICoreWebView2Controller> controller;
    com::Ptr<ICoreWebView2> webview;
    std::shared_ptr<WebView2Page> page;  // the document shown now
};

// Everything below is touched on the UI thread only.
struct ShellState {
    const ShellConfig* config = nullptr;
    MessageWindowQueue* ui = nullptr;
    const WebView2Loader* loader = nullptr;
    std::unique_ptr<BridgeRouter> router;
    std::shared_ptr<AppControl> app;
    com::Ptr<ICoreWebView2Environment> environment;
    std::uint64_t environment_generation = 0;  // counts the browser processes made
    std::map<std::uint64_t, WebviewEntry> views;
    bool setup_done = false;  // no page navigates before the start-up hook has returned
    bool failing = false;     // a fatal error is on screen; the program ends when it is read
};
ShellState* state = nullptr;

WebviewEntry* find_view(std::uint64_t id) {
    const auto it = state->views.find(id);
    return it == state->views.end() ? nullptr : &it->second;
}

// A fatal start-up error: shown to the user (standard error and a message
// box, as a program started from the desktop has no console), then the
// program ends with 1. The windows go first, so that the box stands alone.
// While the box waits, the loop runs on; a second failure then adds nothing.
void fail_start(const Error& error) {
    if (state->failing) return;
    state->failing = true;
    for (auto& [id, entry] : state->views)
        if (entry.window->hwnd() != nullptr) ::ShowWindow(entry.window->hwnd(), SW_HIDE);
    platform::show_fatal_message("error while running the application: " + error.text());
    platform::end_process(1);
}

// "{what}: {system message} (0x8007...)" for a failed call.
Status check(HRESULT result, std::string_view what) {
    if (SUCCEEDED(result)) return {};
    return fail(std::string(what) + ": " + platform::win::system_error_line(static_cast<std::uint32_t>(result)));
}

// The first failed one of steps that were all taken, in order.
Status first_failure(std::initializer_list<Status> steps) {
    for (const Status& step : steps)
        if (!step) return step;
    return {};
}

// `error` as the cause of a step that failed with it.
Error failed_step(const std::string& step, Error error) {
    std::string text = step + ": " + error.text();
    return Error(std::move(text), std::move(error));
}

class Win32AppControl final : public AppControl {
public:
    void exit(int code) override {
        const auto end = [code]() { platform::end_process(code); };
        if (!tell_ui(*state->ui, end)) end();
    }
    // The router exists before any caller can hold this control; the hub is thread-safe.
    void emit(const std::string& event, const std::string& payload) override {
        state->router->events().emit(event, payload);
    }
};

class WindowsOpener final : public Opener {
public:
    // The desktop's handler for the address's scheme; no program is named.
    Status open_url(const std::string& url) override {
        if (!is_openable_link(url)) return fail("Not allowed to open url " + url);
        const auto result = reinterpret_cast<INT_PTR>(
            ::ShellExecuteW(nullptr, L"open", com::wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        if (result > 32) return {};
        return fail("Failed to open url " + url + " (error " + std::to_string(result) + ")");
    }
};

class WebView2Page final : public Page {
public:
    WebView2Page(std::uint64_t view, std::string label, bool app_origin, std::shared_ptr<WindowControl> window)
        : view_(view), serial_(next_serial++), label_(std::move(label)), app_origin_(app_origin),
          window_(std::move(window)) {}

    std::uint64_t serial() const { return serial_; }

    const std::string& window_label() const override { return label_; }
    bool is_app_origin() const override { return app_origin_; }
    std::shared_ptr<WindowControl> window() override { return window_; }

    void reply(std::uint64_t id, bool ok, const std::string& value) override {
        run_script("window.__KESTRUNE__.__reply(" + std::to_string(id) + "," + (ok ? "true" : "false") + "," +
                   value + ")");
    }
    void call(std::uint64_t callback, const std::string& payload) override {
        run_script("window.__KESTRUNE__.__call(" + std::to_string(callback) + "," + payload + ")");
    }

    // Only for a runtime without support for "app-region" (see the settings
    // below): the title row's press arrives as a message instead.
    void begin_window_drag(bool double_press) override {
        state->ui->post([view = view_, double_press]() {
            WebviewEntry* entry = find_view(view);
            if (entry == nullptr || entry->window->hwnd() == nullptr) return;
            const HWND hwnd = entry->window->hwnd();
            if (double_press) {
                ::ShowWindow(hwnd, ::IsZoomed(hwnd) ? SW_RESTORE : SW_MAXIMIZE);
                return;
            }
            // The press may have ended while the message travelled.
            if ((::GetAsyncKeyState(VK_LBUTTON) & 0x8000) == 0) return;
            ::ReleaseCapture();
            ::SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
        });
    }

private:
    // Delivered only if this document is still the one its webview shows.
    void run_script(std::string script) {
        state->ui->post([view = view_, serial = serial_, script = com::wide(script)]() {
            WebviewEntry* entry = find_view(view);
            if (entry == nullptr || !entry->webview || !entry->page || entry->page->serial() != serial) return;
            entry->webview->ExecuteScript(script.c_str(), nullptr);
        });
    }

    static inline std::atomic<std::uint64_t> next_serial{1};
    std::uint64_t view_;
    std::uint64_t serial_;
    std::string label_;
    bool app_origin_;
    std::shared_ptr<WindowControl> window_;
};

std::string source_of(ICoreWebView2* webview) {
    com::TaskMemText source;
    if (webview == nullptr || FAILED(webview->get_Source(source.out()))) return {};
    return source.utf8();
}

void new_page(std::uint64_t id, WebviewEntry& entry) {
    entry.page = std::make_shared<WebView2Page>(id, entry.label, is_app_url(source_of(entry.webview.get()), kAppOrigin),
                                                entry.control);
}

// The webview's response carrying `file`; false when it cannot be made.
bool respond_with(ICoreWebView2WebResourceRequestedEventArgs* args, const ServedFile& file) {
    if (file.body.size() > UINT_MAX) return false;
    com::Ptr<IStream> stream;
    if (!file.body.empty()) {
        stream = com::Ptr<IStream>::adopt(::SHCreateMemStream(file.body.data(), static_cast<UINT>(file.body.size())));
        if (!stream) return false;
    }
    const std::wstring headers = L"Content-Type: " + com::wide(file.content_type);
    com::Ptr<ICoreWebView2WebResourceResponse> response;
    return SUCCEEDED(state->environment->CreateWebResourceResponse(stream.get(), file.status,
                                                                   com::wide(reason_phrase(file.status)).c_str(),
                                                                   headers.c_str(), response.out())) &&
           SUCCEEDED(args->put_Response(response.get()));
}

// Every request that the filter passes is on the application's origin and
// is answered from memory; none goes on to the network.
HRESULT serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
    com::Ptr<ICoreWebView2WebResourceRequest> request;
    com::TaskMemText uri;
    const bool known = SUCCEEDED(args->get_Request(request.out())) && SUCCEEDED(request->get_Uri(uri.out()));
    const std::string url = known ? uri.utf8() : std::string();
    const auto respond = [args](ServedFile& file) { return respond_with(args, file); };
    if (!is_app_url(url, kAppOrigin)) {
        ServedFile error = server_error_answer();
        respond(error);
        return S_OK;
    }
    answer_app_request(state->config->serve, app_request_path(url, kAppOrigin), respond);
    return S_OK;
}

void navigate(WebviewEntry& entry) {
    if (auto started = check(entry.webview->Navigate(com::wide(app_page_url(kAppOrigin, entry.wanted->url)).c_str()),
                             "Navigate");
        !started)
        fail_start(failed_step("cannot show the page of the window '" + entry.label + "'", started.error()));
}

// The hook runs once, the first thing the loop does; the pages navigate only
// once it has returned, so no command reaches the back end before storage is
// ready. A webview made before then waits for it here.
void run_setup_hook() {
    if (state->failing) return;  // the program ends once the user has read why
    if (state->config->setup) {
        if (auto ready = state->config->setup(state->app); !ready) {
            fail_start(ready.error());
            return;
        }
    }
    state->setup_done = true;
    for (auto& [id, entry] : state->views)
        if (entry.webview) navigate(entry);
}

// The settings of `desktop_webview_settings`, as far as the installed runtime
// knows them: an older runtime lacks the newer settings' interfaces, and its
// webview behaves as it always did there. Says whether the runtime moves the
// window from the page's "app-region: drag" itself.
Result<bool> apply_settings(ICoreWebView2* webview, const DesktopWebviewSettings& wanted) {
    com::Ptr<ICoreWebView2Settings> settings;
    if (auto got = check(webview->get_Settings(settings.out()), "get_Settings"); !got) return std::unexpected(got.error());
    const auto put = [](HRESULT result, std::string_view name) { return check(result, name); };
    Status applied = first_failure({put(settings->put_AreDevToolsEnabled(wanted.developer_tools), "AreDevToolsEnabled"),
                                    put(settings->put_IsZoomControlEnabled(wanted.zoom), "IsZoomControlEnabled"),
                                    put(settings->put_IsStatusBarEnabled(wanted.status_bar), "IsStatusBarEnabled")});
    if (!applied) return std::unexpected(applied.error());
    if (auto keys = settings.query<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3))
        applied = put(keys->put_AreBrowserAcceleratorKeysEnabled(wanted.browser_keys), "AreBrowserAcceleratorKeysEnabled");
    if (auto forms = settings.query<ICoreWebView2Settings4>(IID_ICoreWebView2Settings4); forms && applied)
        applied = first_failure(
            {put(forms->put_IsGeneralAutofillEnabled(wanted.autofill), "IsGeneralAutofillEnabled"),
             put(forms->put_IsPasswordAutosaveEnabled(wanted.password_saving), "IsPasswordAutosaveEnabled")});
    if (auto pinch = settings.query<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5); pinch && applied)
        applied = put(pinch->put_IsPinchZoomEnabled(wanted.pinch_zoom), "IsPinchZoomEnabled");
    if (auto swipe = settings.query<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6); swipe && applied)
        applied = put(swipe->put_IsSwipeNavigationEnabled(wanted.swipe_navigation), "IsSwipeNavigationEnabled");
    if (!applied) return std::unexpected(applied.error());
    bool native_drag = false;
    if (auto regions = settings.query<ICoreWebView2Settings9>(IID_ICoreWebView2Settings9))
        native_drag = SUCCEEDED(regions->put_IsNonClientRegionSupportEnabled(wanted.app_regions)) && wanted.app_regions;
    // The browser's context menu shrinks to its edit entries (below); a
    // runtime that cannot change it shows none.
    if (!com::Ptr<ICoreWebView2>::share(webview).query<ICoreWebView2_11>(IID_ICoreWebView2_11)) {
        if (auto none = put(settings->put_AreDefaultContextMenusEnabled(FALSE), "AreDefaultContextMenusEnabled"); !none)
            return std::unexpected(none.error());
    }
    return native_drag;
}

// Leaves the entries that a text field needs: cut, copy, paste, select all.
HRESULT keep_edit_entries(ICoreWebView2ContextMenuRequestedEventArgs* args) {
    com::Ptr<ICoreWebView2ContextMenuItemCollection> items;
    UINT32 count = 0;
    if (FAILED(args->get_MenuItems(items.out())) || FAILED(items->get_Count(&count))) return args->put_Handled(TRUE);
    for (UINT32 index = count; index-- > 0;) {
        com::Ptr<ICoreWebView2ContextMenuItem> item;
        com::TaskMemText name;
        if (FAILED(items->GetValueAtIndex(index, item.out())) || FAILED(item->get_Name(name.out())) ||
            !is_edit_menu_item(name.utf8()))
            items->RemoveValueAtIndex(index);
    }
    // With nothing left, no menu at all.
    if (SUCCEEDED(items->get_Count(&count)) && count == 0) return args->put_Handled(TRUE);
    return S_OK;
}

void recover_from(std::uint64_t id, std::uint64_t generation, COREWEBVIEW2_PROCESS_FAILED_KIND kind);

// The webview of one window: its settings, the bridge, the origin's pages,
// the navigation lock and crash recovery; its page once the hook has run.
Status attach_webview(std::uint64_t id, ICoreWebView2Controller* created) {
    WebviewEntry* entry = find_view(id);
    if (entry == nullptr) return {};  // the window was closed meanwhile
    entry->controller = com::Ptr<ICoreWebView2Controller>::share(created);
    ICoreWebView2Controller* controller = created;
    const std::uint64_t generation = state->environment_generation;
    if (auto got = check(controller->get_CoreWebView2(entry->webview.out()), "get_CoreWebView2"); !got) return got;
    if (!entry->webview) return fail("get_CoreWebView2: no webview");
    ICoreWebView2* webview = entry->webview.get();

    // Until the page paints, the window's own colour instead of white.
    if (auto colours = entry->controller.query<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)) {
        const std::uint32_t rgb = entry->wanted->background;
        const COREWEBVIEW2_COLOR colour{255, static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8),
                                        static_cast<BYTE>(rgb)};
        if (auto set = check(colours->put_DefaultBackgroundColor(colour), "DefaultBackgroundColor"); !set) return set;
    }
    if (auto placed = check(controller->put_Bounds(entry->window->content_rect()), "put_Bounds"); !placed) return placed;
    // A window that starts minimised has a hidden page from the start.
    if (::IsIconic(entry->window->hwnd()))
        if (auto hidden = check(controller->put_IsVisible(FALSE), "put_IsVisible"); !hidden) return hidden;

    auto native_drag = apply_settings(webview, desktop_webview_settings());
    if (!native_drag) return std::unexpected(native_drag.error());
    const bool drag_script = !*native_drag && !entry->wanted->decorations;
    const std::string script = bridge_script("text => window.chrome.webview.postMessage(text)", drag_script, true);

    // The label comes from the webview that sent the message; a message from
    // a document on any other origin, or before the hook has run, is refused.
    const auto message_received = [id](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
        WebviewEntry* sender = find_view(id);
        com::TaskMemText source;
        com::TaskMemText text;
        if (sender == nullptr || !state->setup_done || FAILED(args->get_Source(source.out())) ||
            !is_app_url(source.utf8(), kAppOrigin) || FAILED(args->TryGetWebMessageAsString(text.out())))
            return S_OK;
        if (!sender->page) new_page(id, *sender);
        // More UTF-16 units than the limit are more UTF-8 bytes too: only the head is read.
        if (text.units().size() > kMaxBridgeMessageBytes)
            state->router->handle(sender->page, oversized_bridge_message(text.utf8(kBridgeMessageHeadBytes)));
        else
            state->router->handle(sender->page, text.utf8());
        return S_OK;
    };
    // A new document gets a new page: answers for the old one are dropped.
    const auto content_loading = [id](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) -> HRESULT {
        if (WebviewEntry* loading = find_view(id)) new_page(id, *loading);
        return S_OK;
    };
    // The main frame stays on the application's origin and never walks the
    // history (the mouse's back button, say).
    const auto navigation_starting = [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
        com::TaskMemText uri;
        const std::string url = SUCCEEDED(args->get_Uri(uri.out())) ? uri.utf8() : std::string();
        bool allowed = is_app_url(url, kAppOrigin) || url == "about:blank";
        const auto with_kind = com::Ptr<ICoreWebView2NavigationStartingEventArgs>::share(args)
                                   .query<ICoreWebView2NavigationStartingEventArgs3>(
                                       IID_ICoreWebView2NavigationStartingEventArgs3);
        COREWEBVIEW2_NAVIGATION_KIND kind{};
        if (with_kind && SUCCEEDED(with_kind->get_NavigationKind(&kind)) &&
            kind == COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD)
            allowed = false;
        if (!allowed) args->put_Cancel(TRUE);
        return S_OK;
    };
    // No new window is ever made. A click meant for one reaches the opener
    // through the bridge (the link-click report), by the opener's rule.
    const auto new_window = [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        return args->put_Handled(TRUE);
    };
    const auto process_failed = [id, generation](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
        if (SUCCEEDED(args->get_ProcessFailedKind(&kind))) recover_from(id, generation, kind);
        return S_OK;
    };

    EventRegistrationToken token;
    const std::wstring filter = com::wide(std::string(kAppOrigin) + "/*");
    Status wired = first_failure({
        check(webview->AddScriptToExecuteOnDocumentCreated(com::wide(script).c_str(), nullptr), "the bridge script"),
        check(webview->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
              "AddWebResourceRequestedFilter"),
        check(webview->add_WebResourceRequested(
                  com::handler<ICoreWebView2WebResourceRequestedEventHandler,
                               IID_ICoreWebView2WebResourceRequestedEventHandler>(
                      [](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return serve(args); })
                      .get(),
                  &token),
              "add_WebResourceRequested"),
        check(webview->add_WebMessageReceived(
                  com::handler<ICoreWebView2WebMessageReceivedEventHandler,
                               IID_ICoreWebView2WebMessageReceivedEventHandler>(message_received)
                      .get(),
                  &token),
              "add_WebMessageReceived"),
        check(webview->add_ContentLoading(
                  com::handler<ICoreWebView2ContentLoadingEventHandler, IID_ICoreWebView2ContentLoadingEventHandler>(
                      content_loading)
                      .get(),
                  &token),
              "add_ContentLoading"),
        check(webview->add_NavigationStarting(
                  com::handler<ICoreWebView2NavigationStartingEventHandler,
                               IID_ICoreWebView2NavigationStartingEventHandler>(navigation_starting)
                      .get(),
                  &token),
              "add_NavigationStarting"),
        check(webview->add_NewWindowRequested(
                  com::handler<ICoreWebView2NewWindowRequestedEventHandler,
                               IID_ICoreWebView2NewWindowRequestedEventHandler>(new_window)
                      .get(),
                  &token),
              "add_NewWindowRequested"),
        check(webview->add_ProcessFailed(
                  com::handler<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler>(
                      process_failed)
                      .get(),
                  &token),
              "add_ProcessFailed"),
    });
    if (!wired) return wired;
    if (auto menus = entry->webview.query<ICoreWebView2_11>(IID_ICoreWebView2_11)) {
        wired = check(menus->add_ContextMenuRequested(
                          com::handler<ICoreWebView2ContextMenuRequestedEventHandler,
                                       IID_ICoreWebView2ContextMenuRequestedEventHandler>(
                              [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
                                  return keep_edit_entries(args);
                              })
                              .get(),
                          &token),
                      "add_ContextMenuRequested");
        if (!wired) return wired;
    }
    if (state->setup_done) navigate(*entry);
    return {};
}

std::wstring user_data_folder(const std::string& identifier) {
    PWSTR raw = nullptr;
    const HRESULT found = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw);
    std::wstring folder = SUCCEEDED(found) && raw != nullptr ? std::wstring(raw) + L"\\" + com::wide(identifier) : L"";
    ::CoTaskMemFree(raw);
    return folder;
}

void create_webviews(HRESULT result, ICoreWebView2Environment* environment);

// Makes the environment (a browser process) and, once it is there, every
// window's webview.
void start_environment() {
    const HRESULT started = state->loader->create_environment(
        user_data_folder(state->config->identity.identifier),
        com::handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                     IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            [](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
                create_webviews(result, environment);
                return S_OK;
            })
            .get());
    if (auto ok = check(started, "cannot create the WebView2 environment"); !ok) fail_start(ok.error());
}

void create_webviews(HRESULT result, ICoreWebView2Environment* environment) {
    if (auto made = check(result, "cannot create the WebView2 environment"); !made) return fail_start(made.error());
    if (environment == nullptr) return fail_start(Error("cannot create the WebView2 environment: no environment"));
    state->environment = com::Ptr<ICoreWebView2Environment>::share(environment);
    ++state->environment_generation;
    for (auto& [id, entry] : state->views) {
        const std::string step = "cannot create the webview of the window '" + entry.label + "'";
        const HRESULT started = environment->CreateCoreWebView2Controller(
            entry.window->hwnd(),
            com::handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                         IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                [id = id, step](HRESULT created, ICoreWebView2Controller* controller) -> HRESULT {
                    Status attached = check(created, step);
                    if (attached && controller == nullptr) attached = fail(step + ": no controller");
                    if (attached) {
                        attached = attach_webview(id, controller);
                        if (!attached) attached = std::unexpected(failed_step(step, attached.error()));
                    }
                    if (!attached) fail_start(attached.error());
                    return S_OK;
                })
                .get());
        if (auto ok = check(started, step); !ok) return fail_start(ok.error());
    }
}

// What a failed process of the webview costs, and what brings it back:
// - its renderer ended (RENDER_PROCESS_EXITED): the webview lives on with an
//   error page. The page's state lives in the back end and the stored
//   preferences, so a reload brings the window back as it was.
// - the browser process ended (BROWSER_PROCESS_EXITED): every webview of the
//   environment is gone with it. A new environment and new webviews bring
//   the windows back; should that fail, the user is told and the program ends.
// - anything else is left to the runtime: a hanging renderer may yet finish
//   (reloading would drop what the user typed), and it starts the GPU,
//   utility and frame processes again itself.
void recover_from(std::uint64_t id, std::uint64_t generation, COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    if (state->failing || generation != state->environment_generation) return;  // already recovered
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
        WebviewEntry* entry = find_view(id);
        if (entry == nullptr || !entry->webview) return;
        if (auto reloaded = check(entry->webview->Reload(), "Reload"); !reloaded)
            fail_start(failed_step("cannot reload the page of the window '" + entry->label + "'", reloaded.error()));
        return;
    }
    if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) return;
    ++state->environment_generation;  // the other webviews' reports of the same end are answered here
    for (auto& [view, entry] : state->views) {
        if (entry.controller) entry.controller->Close();
        entry.page.reset();
        entry.webview.reset();
        entry.controller.reset();
    }
    state->environment.reset();
    start_environment();
}

void create_window(const ShellWindow& wanted, std::uint64_t id) {
    NativeWindowEvents events;
    events.resized = [id](const RECT& content) {
        if (WebviewEntry* entry = find_view(id); entry && entry->controller) entry->controller->put_Bounds(content);
    };
    events.moved = [id]() {
        if (WebviewEntry* entry = find_view(id); entry && entry->controller)
            entry->controller->NotifyParentWindowPositionChanged();
    };
    events.focused = [id]() {
        if (WebviewEntry* entry = find_view(id); entry && entry->controller)
            entry->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    };
    // The webview gets no word of its window's minimising: told, its page's
    // visibility state follows, and the page stops polling while hidden.
    events.visibility = [id](bool visible) {
        if (WebviewEntry* entry = find_view(id); entry && entry->controller)
            entry->controller->put_IsVisible(visible ? TRUE : FALSE);
    };
    events.destroyed = [id]() {
        if (WebviewEntry* entry = find_view(id); entry && entry->controller) entry->controller->Close();
        state->views.erase(id);
        if (state->views.empty()) ::PostQuitMessage(0);
    };
    auto window = NativeWindow::create(wanted, std::move(events));
    if (!window) return fail_start(window.error());
    WebviewEntry& entry = state->views[id];
    entry.wanted = &wanted;
    entry.label = wanted.label;
    entry.control = std::make_shared<Win32WindowControl>(*state->ui, (*window)->slot(), wanted.label);
    entry.window = std::move(*window);
}

}  // namespace

// The webview chooses its own renderer in its own processes: nothing to set.
void prepare_shell_process() {}

int run_shell(const ShellConfig& config) {
    static MessageWindowQueue ui;
    static WindowsOpener opener;
    static ShellState shell_state;
    state = &shell_state;
    state->config = &config;
    state->ui = &ui;

    // The webview wants a single-threaded apartment on its UI thread.
    if (auto apartment = check(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), "CoInitializeEx"); !apartment) {
        fail_start(apartment.error());
        return 1;
    }
    static auto loader = WebView2Loader::open();
    if (!loader) {
        platform::show_fatal_message(loader.error().text());
        return 1;
    }
    state->loader = &*loader;
    state->app = std::make_shared<Win32AppControl>();
    state->router = std::make_unique<BridgeRouter>(*config.permissions, opener, config.invoke, state->app,
                                                   config.identity, config.after_large_message);

    std::uint64_t next_id = 1;
    for (const ShellWindow& wanted : config.windows) {
        create_window(wanted, next_id++);
        if (state->failing) return 1;
    }
    // The hook is the loop's first task; the webviews are made meanwhile, and
    // their pages wait for it.
    ui.post(run_setup_hook);
    start_environment();

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    ui.close();
    return 0;
}

}  // namespace kestrune
