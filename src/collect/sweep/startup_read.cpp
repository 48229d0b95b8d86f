/*
 * Lists the programs Windows starts at logon by reading two Run keys and two Startup folders into
 * one vector. The machine is reached only through `StartupSources`, and its UTF-16 text becomes
 * UTF-8 as each record is built. The readers share no state and report no errors: a key or folder
 * that cannot be opened gives an empty list, so the remaining sources are still read.
 */
#include "collect/sweep/startup_read.hpp"

#include <algorithm>
#include <array>

#include "core/utf16.hpp"

namespace kestrune {
namespace {

constexpr std::uint32_t kNameBufferUnits = 16383;
// Counted in bytes, while the name buffer counts UTF-16 units, so the same number leaves room for
// 8191 whole units of data.
constexpr std::uint32_t kDataBufferBytes = 16383;
constexpr std::array<std::u16string_view, 4> kStartupExtensions = {u"lnk", u"bat", u"cmd", u"exe"};

bool is_startup_extension(std::u16string_view extension) {
    std::u16string lower(extension);
    // Folds ASCII letters only, which is enough to match the lower-case table: "LNK" becomes
    // "lnk".
    for (char16_t& unit : lower)
        if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
    return std::find(kStartupExtensions.begin(), kStartupExtensions.end(), lower) != kStartupExtensions.end();
}

}  // namespace

std::u16string registry_value_utf16_units(std::span<const std::uint8_t> bytes) {
    std::u16string units = utf16le_units(bytes);
    // The stored length of a registry string normally includes its terminating NUL: 61 00 62 00 00
    // 00 gives "ab".
    std::erase(units, u'\0');
    return units;
}

std::vector<StartupApp> read_run_key(platform::StartupSources& sources, platform::RegistryRoot root,
                                     std::string_view location, std::string_view user) {
    std::vector<StartupApp> apps;
    auto key = sources.open_run_key(root);
    if (!key) return apps;
    std::vector<char16_t> name(kNameBufferUnits);
    std::vector<std::uint8_t> data(kDataBufferBytes);
    for (std::uint32_t index = 0;; ++index) {
        std::fill(name.begin(), name.end(), u'\0');
        std::fill(data.begin(), data.end(), 0);
        // Each call gets the full capacity, and the counts are read below as lengths; without the
        // reset, a short value would limit the next one.
        std::uint32_t name_units = kNameBufferUnits;
        std::uint32_t data_bytes = kDataBufferBytes;
        std::uint32_t type = 0;
        const std::uint32_t status = key->enum_value(index, name, name_units, type, data, data_bytes);
        // A value too large for the buffer is skipped; the values after it
        // are still listed.
        if (status == platform::kWin32ErrorMoreData) continue;
        // The end of the key and a read error both end the loop, and the values gathered so far
        // are kept.
        if (status != platform::kWin32ErrorSuccess) break;
        if (type != platform::kRegistryTypeString && type != platform::kRegistryTypeExpandString) continue;
        // Capped so that a reported count above the capacity cannot carry the view past the
        // buffer.
        std::u16string_view name_view(name.data(), std::min(name_units, kNameBufferUnits));
        std::span<const std::uint8_t> data_view(data.data(), std::min(data_bytes, kDataBufferBytes));
        apps.push_back({utf16_to_utf8_lossy(name_view), utf16_to_utf8_lossy(registry_value_utf16_units(data_view)), std::string(location),
                        std::string(user)});
    }
    return apps;
}

std::vector<StartupApp> read_startup_folder(platform::StartupSources& sources, platform::KnownFolder folder,
                                            std::string_view location, std::string_view user) {
    std::vector<StartupApp> apps;
    auto path = sources.known_folder_path(folder);
    if (!path) return apps;
    // A path that is not valid UTF-16 is read as the empty path, which lists nothing.
    const std::u16string folder_path = utf16_to_utf8(*path, LoneSurrogate::Fail) ? *path : std::u16string();
    auto entries = sources.list_folder(folder_path);
    if (!entries) return apps;
    for (const auto& entry : *entries) {
        if (!entry.is_file) continue;
        // Splits at the last dot: "a.b.lnk" is listed as "a.b", while ".lnk" has no name left and
        // is passed over.
        const std::size_t dot = entry.file_name.rfind(u'.');
        if (dot == std::u16string::npos || dot == 0) continue;
        if (!is_startup_extension(std::u16string_view(entry.file_name).substr(dot + 1))) continue;
        // The command is the path of the entry itself, so a shortcut is recorded by its own file,
        // not by its target.
        apps.push_back({utf16_to_utf8_lossy(std::u16string_view(entry.file_name).substr(0, dot)), utf16_to_utf8_lossy(entry.path),
                        std::string(location), std::string(user)});
    }
    return apps;
}

std::vector<StartupApp> read_startup_apps(platform::StartupSources& sources) {
    using platform::KnownFolder;
    using platform::RegistryRoot;
    std::vector<StartupApp> apps = read_run_key(sources, RegistryRoot::CurrentUser, "HKCU", "Current");
    auto append = [&apps](std::vector<StartupApp> more) {
        apps.insert(apps.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    };
    append(read_run_key(sources, RegistryRoot::LocalMachine, "HKLM", "All Users"));
    append(read_startup_folder(sources, KnownFolder::Startup, "User Startup Folder", "Current"));
    append(read_startup_folder(sources, KnownFolder::CommonStartup, "Common Startup Folder", "All Users"));
    return apps;
}

}  // namespace kestrune
