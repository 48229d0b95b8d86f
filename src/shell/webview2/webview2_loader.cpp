/*
 * Loads WebView2Loader.dll, looks up the two exports it needs and checks that a WebView2 runtime
 * is installed. open does all this and returns an error text for the first step that fails, or
 * else a loader that owns the module. create_environment then calls through the pointer that open
 * found, so the loader must still be alive at that call.
 */
#include "shell/webview2/webview2_loader.hpp"

#include <utility>

#include "platform/win/system_error_line.hpp"
#include "shell/webview2/com.hpp"

namespace kestrune {

namespace {

using GetRuntimeVersion = decltype(&::GetAvailableCoreWebView2BrowserVersionString);

template <class Function>
Function function_of(HMODULE module, const char* name) {
    // An export that is not there stays null through the casts, which open tests for.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace

Result<WebView2Loader> WebView2Loader::open() {
    // Only the program's own folder: a DLL of that name elsewhere is never taken.
    const HMODULE module = ::LoadLibraryExW(L"WebView2Loader.dll", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    if (module == nullptr)
        return fail("Kestrune cannot start: WebView2Loader.dll is missing from its folder (" +
                    platform::win::system_error_line(::GetLastError()) + ").");
    const auto create = function_of<CreateEnvironment>(module, "CreateCoreWebView2EnvironmentWithOptions");
    const auto version_of = function_of<GetRuntimeVersion>(module, "GetAvailableCoreWebView2BrowserVersionString");
    if (create == nullptr || version_of == nullptr) {
        ::FreeLibrary(module);
        return fail("Kestrune cannot start: its WebView2Loader.dll is damaged.");
    }
    // Freed by COM and not by the DLL, so it may outlive the FreeLibrary below.
    com::TaskMemText version;
    // Older loaders answer success and no version when there is no runtime.
    if (FAILED(version_of(nullptr, version.out())) || version.empty()) {
        ::FreeLibrary(module);
        return fail(std::string(kWebView2RuntimeMissing));
    }
    // From here the loader owns the module and frees it.
    return WebView2Loader(module, create, version.utf8());
}

WebView2Loader::WebView2Loader(HMODULE module, CreateEnvironment create, std::string version)
    : module_(module), create_(create), runtime_version_(std::move(version)) {}

// The source gives up its module, so that only one of the two destructors frees it.
WebView2Loader::WebView2Loader(WebView2Loader&& other) noexcept
    : module_(std::exchange(other.module_, nullptr)),
      create_(other.create_),
      runtime_version_(std::move(other.runtime_version_)) {}

WebView2Loader::~WebView2Loader() {
    if (module_ != nullptr) ::FreeLibrary(module_);
}

HRESULT WebView2Loader::create_environment(const std::wstring& user_data_folder,
                                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) const {
    // An empty folder is passed as null, which leaves the choice to WebView2. The environment
    // itself arrives later through the handler.
    return create_(nullptr, user_data_folder.empty() ? nullptr : user_data_folder.c_str(), nullptr, done);
}

}  // namespace kestrune
