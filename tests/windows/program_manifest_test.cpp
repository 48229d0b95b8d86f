// The manifest built into kestrune.exe, read back from the program file as
// Windows reads it when the program starts.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace kestrune {
namespace {

// Returns the manifest's bytes as text, or an empty string when the program cannot be loaded or
// has no such resource, so the caller must check for empty first.
std::string manifest_of(const wchar_t* program) {
    // Maps the program for its resources only; none of its code runs.
    const HMODULE module = ::LoadLibraryExW(program, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) return {};
    std::string text;
    // Resource id 1 is the one Windows uses for a program's own process manifest.
    if (const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {  // RT_MANIFEST
        const HGLOBAL loaded = ::LoadResource(module, found);
        const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
        // The bytes lie inside the mapped module and have no terminating NUL, so they are copied
        // by size before FreeLibrary unmaps them.
        if (bytes != nullptr) text.assign(static_cast<const char*>(bytes), ::SizeofResource(module, found));
    }
    ::FreeLibrary(module);
    return text;
}

TEST(ProgramManifestTest, DeclaresWindows10PerMonitorDpiAndLongPaths) {
    const std::string manifest = manifest_of(KESTRUNE_PROGRAM);
    ASSERT_FALSE(manifest.empty()) << "no manifest in " << KESTRUNE_PROGRAM_TEXT;
    // Plain substring search: spacing and attribute order must match exactly.
    for (const char* wanted : {
             R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" />)",
             R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>)",
             R"(<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>)",
             R"(<requestedExecutionLevel level="asInvoker" uiAccess="false" />)",
         })
        EXPECT_NE(manifest.find(wanted), std::string::npos) << wanted << "\nin:\n" << manifest;
}

}  // namespace
}  // namespace kestrune
