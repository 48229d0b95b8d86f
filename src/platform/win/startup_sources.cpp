/*
 * Gives the portable startup interfaces their Windows form: the Run key of the registry, the two
 * Startup folders and a folder's entries. A registry root yields a key object that owns its
 * handle, and the caller reads its values one index at a time. A folder is first resolved to a
 * path, which the caller then hands back for listing. Text crosses the interface as char16_t
 * units, so wchar_t strings are converted at this edge.
 */
#include "platform/startup_sources.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <filesystem>

#include "platform/folder_listing.hpp"

namespace kestrune::platform {
namespace {

constexpr wchar_t kRunSubkey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Copying unit by unit keeps the text intact, because wchar_t is a 16-bit UTF-16 unit on Windows.
std::u16string units_of(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

class Win32RegistryKey final : public RegistryKey {
public:
    explicit Win32RegistryKey(HKEY key) : key_(key) {}
    ~Win32RegistryKey() override { RegCloseKey(key_); }
    Win32RegistryKey(const Win32RegistryKey&) = delete;
    Win32RegistryKey& operator=(const Win32RegistryKey&) = delete;

    std::uint32_t enum_value(std::uint32_t index, std::span<char16_t> name, std::uint32_t& name_units,
                             std::uint32_t& type, std::span<std::uint8_t> data, std::uint32_t& data_bytes) override {
        // Both sizes go in as the room available and come back as the amount written, so the
        // caller must set them afresh before each index. The name is counted in units, with room
        // for the terminating null on entry but without it on success; the data is counted in
        // bytes.
        DWORD name_size = name_units;
        DWORD value_type = 0;
        DWORD data_size = data_bytes;
        LSTATUS status = RegEnumValueW(key_, index, reinterpret_cast<LPWSTR>(name.data()), &name_size, nullptr,
                                       &value_type, data.data(), &data_size);
        name_units = name_size;
        type = value_type;
        data_bytes = data_size;
        return static_cast<std::uint32_t>(status);
    }

private:
    HKEY key_;
};

// Frees a path the shell allocated.
struct CoTaskMemPath {
    PWSTR path = nullptr;
    ~CoTaskMemPath() { CoTaskMemFree(path); }
};

class Win32StartupSources final : public StartupSources {
public:
    std::unique_ptr<RegistryKey> open_run_key(RegistryRoot root) override {
        HKEY base = root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
        HKEY key = nullptr;
        if (RegOpenKeyExW(base, kRunSubkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
        return std::make_unique<Win32RegistryKey>(key);
    }

    std::optional<std::u16string> known_folder_path(KnownFolder folder) override {
        const KNOWNFOLDERID& id = folder == KnownFolder::Startup ? FOLDERID_Startup : FOLDERID_CommonStartup;
        // The owner exists before the call, so the buffer is freed on the failure path as well.
        CoTaskMemPath result;
        HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &result.path);
        if (FAILED(hr) || result.path == nullptr) return std::nullopt;
        return std::u16string(reinterpret_cast<const char16_t*>(result.path));
    }

    std::optional<std::vector<FolderEntry>> list_folder(std::u16string_view path) override {
        return list_folder_entries(std::filesystem::path(std::wstring(path.begin(), path.end())),
                                   [](const std::filesystem::path& entry) { return units_of(entry.native()); });
    }
};

}  // namespace

std::unique_ptr<StartupSources> make_startup_sources() { return std::make_unique<Win32StartupSources>(); }

}  // namespace kestrune::platform
