// Test stand-in for WebView2Loader.dll (never shipped): a WebView2 runtime as
// far as kestrune.exe's start-up goes, so that its failures after the runtime
// check can be seen under Wine, which has no runtime. The environment
// variable KESTRUNE_STANDIN_WEBVIEW2 says what it does:
//   "pending"         a runtime whose environment never comes (the start-up
//                     hook runs meanwhile), the default;
//   "no-environment"  the environment cannot be made;
//   "no-window"       this thread may create no window of the program's class.
#include <windows.h>

#include <cstring>
#include <cwchar>

#include "WebView2.h"

namespace {

bool mode_is(const char* wanted) {
    char mode[64] = "";
    const DWORD length = ::GetEnvironmentVariableA("KESTRUNE_STANDIN_WEBVIEW2", mode, sizeof mode);
    if (length == 0 || length >= sizeof mode) return std::strcmp(wanted, "pending") == 0;
    return std::strcmp(mode, wanted) == 0;
}

// A computer-based training hook may refuse a window's creation: here, every
// window of the program's own class.
LRESULT CALLBACK refuse_program_windows(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_CREATEWND) {
        wchar_t name[64] = L"";
        ::GetClassNameW(reinterpret_cast<HWND>(wparam), name, 64);
        if (std::wcscmp(name, L"KestruneWindow") == 0) return 1;
    }
    return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

extern "C" HRESULT STDAPICALLTYPE StandinBrowserVersion(PCWSTR, LPWSTR* version) {
    // The program asks for the runtime on the thread that then makes its windows.
    if (mode_is("no-window")) ::SetWindowsHookExW(WH_CBT, refuse_program_windows, nullptr, ::GetCurrentThreadId());
    static const wchar_t kVersion[] = L"0.0.0.0 stand-in";
    *version = static_cast<LPWSTR>(::CoTaskMemAlloc(sizeof kVersion));
    if (*version == nullptr) return E_OUTOFMEMORY;
    std::memcpy(*version, kVersion, sizeof kVersion);
    return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE StandinCreateEnvironment(
    PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
    if (mode_is("no-environment")) return done->Invoke(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), nullptr);
    done->AddRef();  // kept, never called: the environment is on its way for ever
    return S_OK;
}
