// The credential store stand-in off Windows: one file per entry in a private
// folder, holding exactly the blob that the Windows store would keep.
#pragma once

#include <filesystem>

#include "platform/credential_backend.hpp"

namespace kestrune::platform {

// $KESTRUNE_CREDENTIAL_DIR, else ${XDG_DATA_HOME:-~/.local/share}/Kestrune/credentials.
std::filesystem::path default_credential_folder();

// The file name of an entry: its UTF-8 target name with every byte outside
// [A-Za-z0-9_.-] percent-encoded, and a leading "." encoded too, so that no
// name can leave the folder or hide as a dot file.
std::string credential_file_name(std::u16string_view target_name);

class FileCredentialStore final : public CredentialBackend {
public:
    explicit FileCredentialStore(std::filesystem::path folder);
    CredentialReadResult read(std::u16string_view target_name) override;
    CredentialWriteResult write(const CredentialRecord& record) override;
    CredentialWriteResult remove(std::u16string_view target_name) override;

private:
    std::filesystem::path folder_;
};

}  // namespace kestrune::platform
