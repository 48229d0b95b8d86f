// WebView2Loader.dll from the program's own folder, and the WebView2
// runtime that it finds on the machine.
#pragma once

#include <windows.h>

#include <string>

#include "WebView2.h"
#include "core/result.hpp"

namespace kestrune {

// What the user reads when the runtime is missing.
inline constexpr std::string_view kWebView2RuntimeMissing =
    "Kestrune needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer. "
    "Install the WebView2 Runtime, then start Kestrune again.";

class WebView2Loader {
public:
    // Loads the loader and asks it for the installed runtime. Fails with the
    // text for the user: the runtime missing, or the loader itself.
    static Result<WebView2Loader> open();

    WebView2Loader(WebView2Loader&& other) noexcept;
    WebView2Loader& operator=(WebView2Loader&&) = delete;
    ~WebView2Loader();

    const std::string& runtime_version() const { return runtime_version_; }
    // Starts creating the environment; `done` is called on this thread.
    HRESULT create_environment(const std::wstring& user_data_folder,
                               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) const;

private:
    using CreateEnvironment = decltype(&::CreateCoreWebView2EnvironmentWithOptions);

    WebView2Loader(HMODULE module, CreateEnvironment create, std::string version);

    HMODULE module_;
    CreateEnvironment create_;
    std::string runtime_version_;
};

}  // namespace kestrune
