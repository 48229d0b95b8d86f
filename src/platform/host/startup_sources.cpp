// The Run keys of the snapshot folder's inventory.json and its startup/user
// and startup/common folders, which stand for the two known Startup folders.
#include "platform/startup_sources.hpp"

#include <filesystem>

#include "core/utf16.hpp"
#include "platform/folder_listing.hpp"
#include "platform/host/inventory_snapshot.hpp"
#include "platform/host/memory_inventory.hpp"

namespace kestrune::platform {
namespace {

namespace fs = std::filesystem;

// Takes the path's native bytes as UTF-8. Also handed to list_folder_entries as its converter, so
// folder paths and listed entries are converted alike.
std::u16string path_units(const fs::path& path) { return utf8_to_utf16(path.string()); }

class SnapshotStartupSources final : public StartupSources {
public:
    std::unique_ptr<RegistryKey> open_run_key(RegistryRoot root) override {
        auto snapshot = host::load_inventory_snapshot();
        // An unreadable snapshot and a snapshot without this root's values both give null, so
        // callers cannot tell them apart.
        if (!snapshot) return nullptr;
        auto& values = root == RegistryRoot::CurrentUser ? snapshot->run_current_user : snapshot->run_local_machine;
        if (!values) return nullptr;
        // Moving the values out is harmless: the snapshot is local to this call, and the next call
        // loads its own.
        return host::make_memory_registry_key(std::move(*values));
    }

    std::optional<std::u16string> known_folder_path(KnownFolder folder) override {
        // Only the snapshot folder has to be known here; whether the subfolder exists is not
        // checked.
        auto base = host::snapshot_folder();
        if (!base) return std::nullopt;
        return path_units(*base / "startup" / (folder == KnownFolder::Startup ? "user" : "common"));
    }

    std::optional<std::vector<FolderEntry>> list_folder(std::u16string_view path) override {
        // A path with an unpaired surrogate has no UTF-8 form, so it counts as a folder that
        // cannot be listed.
        auto text = utf16_to_utf8(path, LoneSurrogate::Fail);
        if (!text) return std::nullopt;
        return list_folder_entries(fs::path(*text), path_units);
    }
};

}  // namespace

std::unique_ptr<StartupSources> make_startup_sources() { return std::make_unique<SnapshotStartupSources>(); }

}  // namespace kestrune::platform
