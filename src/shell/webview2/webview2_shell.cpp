// The shell on Windows: one Win32 window with a WebView2 webview per
// configured window, pages from the application's own origin served from
// memory, and the bridge over the webview's postMessage.
#include <windows.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "WebView2.h"
#include "platform/end_process.hpp"
#include "shell/app_url.hpp"
#include "shell/bridge_message.hpp"
#include "shell/bridge_script.hpp"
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
    std::unique_ptr<BridgeRouter> router;
    std::shared_ptr<AppControl> app;
    com::Ptr<ICoreWebView2Environment> environment;
    std::map<std::uint64_t, WebviewEntry> views;
    std::size_t webviews_to_come = 0;
};
ShellState* state = nullptr;

WebviewEntry* find_view(std::uint64_t id) {
    const auto it = state->views.find(id);
    return it == state->views.end() ? nullptr : &it->second;
}

// A fatal start-up error: on standard error, and in a message box, since a
// program started from the desktop has no console to show it.
void tell_user(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    ::MessageBoxW(nullptr, com::wide(text).c_str(), L"Kestrune", MB_OK | MB_ICONERROR);
}

[[noreturn]] void fail_start(const std::string& what, HRESULT result) {
    std::fprintf(stderr, "error while running the application: %s (0x%08lX)\n", what.c_str(),
                 static_cast<unsigned long>(result));
    platform::end_process(1);
}

class Win32AppControl final : public AppControl {
public:
    void exit(int code) override {
        const auto end = [code]() { platform::end_process(code); };
        if (!tell_ui(*state->ui, end)) end();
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

// The answer to a request on the application's origin, from the asset table.
HRESULT serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
    com::Ptr<ICoreWebView2WebResourceRequest> request;
    com::TaskMemText uri;
    if (FAILED(args->get_Request(request.out())) || FAILED(request->get_Uri(uri.out()))) return S_OK;
    const std::string url = uri.utf8();
    if (!is_app_url(url, kAppOrigin)) return S_OK;  // the webview fetches it as it would
    ServedFile file = state->config->serve(app_request_path(url, kAppOrigin));
    const auto stream = com::Ptr<IStream>::adopt(
        ::SHCreateMemStream(file.body.empty() ? nullptr : file.body.data(), static_cast<UINT>(file.body.size())));
    const std::wstring headers = L"Content-Type: " + com::wide(file.content_type);
    com::Ptr<ICoreWebView2WebResourceResponse> response;
    if (!stream || FAILED(state->environment->CreateWebResourceResponse(stream.get(), file.status,
                                                                         file.status == 200 ? L"OK" : L"Not Found",
                                                                         headers.c_str(), response.out())))
        return S_OK;
    return args->put_Response(response.get());
}

void run_setup_hook() {
    if (!state->config->setup) return;
    if (auto ready = state->config->setup(state->app); !ready) {
        std::fprintf(stderr, "error while running the application: %s\n", ready.error().text().c_str());
        platform::end_process(1);
    }
}

// The webview of one window: its settings, the bridge, the origin's pages and
// the navigation lock, then its page.
void attach_webview(std::uint64_t id, ICoreWebView2Controller* created) {
    WebviewEntry* entry = find_view(id);
    if (entry == nullptr) return;  // the window was closed meanwhile
    entry->controller = com::Ptr<ICoreWebView2Controller>::adopt(created);
    created->AddRef();
    entry->controller->get_CoreWebView2(entry->webview.out());
    ICoreWebView2* webview = entry->webview.get();
    entry->controller->put_Bounds(entry->window->client_rect());

    com::Ptr<ICoreWebView2Settings> settings;
    bool native_drag = false;
    if (SUCCEEDED(webview->get_Settings(settings.out()))) {
        settings->put_IsZoomControlEnabled(FALSE);
        settings->put_IsStatusBarEnabled(FALSE);
        // The runtime moves the window from the page's "app-region: drag" itself.
        if (auto regions = settings.query<ICoreWebView2Settings9>(IID_ICoreWebView2Settings9))
            native_drag = SUCCEEDED(regions->put_IsNonClientRegionSupportEnabled(TRUE));
    }
    const bool drag_script = !native_drag && !entry->wanted->decorations;
    const std::string script = bridge_script("text => window.chrome.webview.postMessage(text)", drag_script, true);
    webview->AddScriptToExecuteOnDocumentCreated(com::wide(script).c_str(), nullptr);

    EventRegistrationToken token;
    const std::wstring filter = com::wide(std::string(kAppOrigin) + "/*");
    webview->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    webview->add_WebResourceRequested(
        com::handler<ICoreWebView2WebResourceRequestedEventHandler, IID_ICoreWebView2WebResourceRequestedEventHandler>(
            [](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return serve(args); })
            .get(),
        &token);

    // The label comes from the webview that sent the message; a message from
    // a document on any other origin is refused.
    webview->add_WebMessageReceived(
        com::handler<ICoreWebView2WebMessageReceivedEventHandler, IID_ICoreWebView2WebMessageReceivedEventHandler>(
            [id](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
                WebviewEntry* sender = find_view(id);
                com::TaskMemText source;
                com::TaskMemText text;
                if (sender == nullptr || FAILED(args->get_Source(source.out())) ||
                    !is_app_url(source.utf8(), kAppOrigin) || FAILED(args->TryGetWebMessageAsString(text.out())))
                    return S_OK;
                if (!sender->page) new_page(id, *sender);
                // More UTF-16 units than the limit are more UTF-8 bytes too: only the head is read.
                if (text.units().size() > kMaxBridgeMessageBytes)
                    state->router->handle(sender->page, oversized_bridge_message(text.utf8(kBridgeMessageHeadBytes)));
                else
                    state->router->handle(sender->page, text.utf8());
                return S_OK;
            })
            .get(),
        &token);

    // A new document gets a new page: answers for the old one are dropped.
    webview->add_ContentLoading(
        com::handler<ICoreWebView2ContentLoadingEventHandler, IID_ICoreWebView2ContentLoadingEventHandler>(
            [id](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) -> HRESULT {
                if (WebviewEntry* loading = find_view(id)) new_page(id, *loading);
                return S_OK;
            })
            .get(),
        &token);

    // The main frame stays on the application's origin.
    webview->add_NavigationStarting(
        com::handler<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler>(
            [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
                com::TaskMemText uri;
                const std::string url = SUCCEEDED(args->get_Uri(uri.out())) ? uri.utf8() : std::string();
                if (!is_app_url(url, kAppOrigin) && url != "about:blank") args->put_Cancel(TRUE);
                return S_OK;
            })
            .get(),
        &token);

    // No new window is ever made. A click meant for one reaches the opener
    // through the bridge (the link-click report), by the opener's rule.
    webview->add_NewWindowRequested(
        com::handler<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler>(
            [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) { return args->put_Handled(TRUE); })
            .get(),
        &token);

    webview->Navigate(com::wide(app_page_url(kAppOrigin, entry->wanted->url)).c_str());
}

// Every webview exists (or has failed): the start-up hook runs once, inside the loop.
void webview_ready() {
    if (--state->webviews_to_come == 0) state->ui->post(run_setup_hook);
}

void create_webviews(HRESULT result, ICoreWebView2Environment* environment) {
    if (FAILED(result) || environment == nullptr) fail_start("cannot create the WebView2 environment", result);
    state->environment = com::Ptr<ICoreWebView2Environment>::adopt(environment);
    environment->AddRef();
    for (auto& [id, entry] : state->views) {
        const std::string label = entry.label;
        const HRESULT started = environment->CreateCoreWebView2Controller(
            entry.window->hwnd(),
            com::handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                         IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                [id, label](HRESULT created, ICoreWebView2Controller* controller) -> HRESULT {
                    if (FAILED(created) || controller == nullptr)
                        fail_start("cannot create the webview of the window '" + label + "'", created);
                    attach_webview(id, controller);
                    webview_ready();
                    return S_OK;
                })
                .get());
        if (FAILED(started)) fail_start("cannot create the webview of the window '" + label + "'", started);
    }
}

std::wstring user_data_folder(const std::string& identifier) {
    PWSTR raw = nullptr;
    const HRESULT found = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw);
    std::wstring folder = SUCCEEDED(found) && raw != nullptr ? std::wstring(raw) + L"\\" + com::wide(identifier) : L"";
    ::CoTaskMemFree(raw);
    return folder;
}

void create_window(const ShellWindow& wanted, std::uint64_t id) {
    NativeWindowEvents events;
    events.resized = [id](const RECT& client) {
        if (WebviewEntry* entry = find_view(id); entry && entry->controller) entry->controller->put_Bounds(client);
    };
    events.moved = [id]() {
        if (WebviewEntry* entry = find_view(id); entry && entry->controller)
            entry->controller->NotifyParentWindowPositionChanged();
    };
    events.focused = [id]() {
        if (WebviewEntry* entry = find_view(id); entry && entry->controller)
            entry->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    };
    events.destroyed = [id]() {
        if (WebviewEntry* entry = find_view(id); entry && entry->controller) entry->controller->Close();
        state->views.erase(id);
        if (state->views.empty()) ::PostQuitMessage(0);
    };
    auto window = NativeWindow::create(wanted, std::move(events));
    if (!window) {
        std::fprintf(stderr, "error while running the application: %s\n", window.error().text().c_str());
        platform::end_process(1);
    }
    WebviewEntry& entry = state->views[id];
    entry.wanted = &wanted;
    entry.label = wanted.label;
    entry.control = std::make_shared<Win32WindowControl>(*state->ui, (*window)->slot(), wanted.label);
    entry.window = std::move(*window);
}

// Window positions and sizes are physical pixels, as the window commands speak them.
void use_physical_pixels() {
    using SetAwareness = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    const auto set = reinterpret_cast<SetAwareness>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    if (set != nullptr) set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

}  // namespace

// The webview chooses its own renderer in its own processes: nothing to set.
void prepare_shell_process() {}

int run_shell(const ShellConfig& config) {
    use_physical_pixels();
    // The webview wants a single-threaded apartment on its UI thread.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    auto loader = WebView2Loader::open();
    if (!loader) {
        tell_user(loader.error().text());
        return 1;
    }

    static MessageWindowQueue ui;
    static WindowsOpener opener;
    static ShellState shell_state;
    state = &shell_state;
    state->config = &config;
    state->ui = &ui;
    state->app = std::make_shared<Win32AppControl>();
    state->router = std::make_unique<BridgeRouter>(*config.permissions, opener, config.invoke, state->app,
                                                   config.identity);

    std::uint64_t next_id = 1;
    for (const ShellWindow& wanted : config.windows) create_window(wanted, next_id++);
    state->webviews_to_come = state->views.size();
    const HRESULT started = loader->create_environment(
        user_data_folder(config.identity.identifier),
        com::handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                     IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            [](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
                create_webviews(result, environment);
                return S_OK;
            })
            .get());
    if (FAILED(started)) fail_start("cannot create the WebView2 environment", started);

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    ui.close();
    return 0;
}

}  // namespace kestrune
