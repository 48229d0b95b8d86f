// Where Windows keeps the programs it starts at logon: the Run keys of the
// registry and the two known Startup folders. Value names, paths and file
// names come back as UTF-16 units, registry data as raw bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32_errors.hpp"

namespace kestrune::platform {

inline constexpr std::uint32_t kRegistryTypeString = 1;          // REG_SZ
inline constexpr std::uint32_t kRegistryTypeExpandString = 2;    // REG_EXPAND_SZ

enum class RegistryRoot { CurrentUser, LocalMachine };
enum class KnownFolder { Startup, CommonStartup };

// An open registry key; closed by the destructor (its result is ignored).
class RegistryKey {
public:
    virtual ~RegistryKey() = default;
    // RegEnumValueW. On entry `name_units` and `data_bytes` hold the buffer
    // sizes, on return the sizes the call reports. Returns the Win32 error
    // code (kWin32ErrorSuccess on success).
    virtual std::uint32_t enum_value(std::uint32_t index, std::span<char16_t> name,
                                     std::uint32_t& name_units, std::uint32_t& type,
                                     std::span<std::uint8_t> data, std::uint32_t& data_bytes) = 0;
};

// One directory entry; `is_file` is true for an entry whose metadata,
// following links, was read and is not a directory.
struct FolderEntry {
    std::u16string path;
    std::u16string file_name;
    bool is_file = false;
};

class StartupSources {
public:
    virtual ~StartupSources() = default;
    // RegOpenKeyExW of "Software\Microsoft\Windows\CurrentVersion\Run" under
    // `root` with KEY_READ; null when it cannot be opened.
    virtual std::unique_ptr<RegistryKey> open_run_key(RegistryRoot root) = 0;
    // SHGetKnownFolderPath; nullopt when it fails.
    virtual std::optional<std::u16string> known_folder_path(KnownFolder folder) = 0;
    // The entries of the folder, not recursive, in listing order; entries
    // that cannot be read are left out. Nullopt when nothing exists at the
    // path or it cannot be listed.
    virtual std::optional<std::vector<FolderEntry>> list_folder(std::u16string_view path) = 0;
};

// The local machine's startup sources: the registry and the shell's known
// folders on Windows, the snapshot folder named by KESTRUNE_PLATFORM_FIXTURE
// elsewhere.
std::unique_ptr<StartupSources> make_startup_sources();

}  // namespace kestrune::platform
