// The credential store of the signed-in user, as the operating system hands
// it over: raw blobs, error codes and the system's own error texts. Decoding,
// messages and fallbacks live above this interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::platform {

enum class CredentialReadStatus {
    Found,     // blob holds the stored bytes
    NotFound,  // no entry under that target name
    NoAccess,  // the store cannot be reached for this user at all
    Failed,    // any other failure
};

struct CredentialReadResult {
    CredentialReadStatus status = CredentialReadStatus::Failed;
    std::vector<std::uint8_t> blob;
    std::uint32_t error_code = 0;
    std::u16string error_text;  // as the system gives it; may end in a line break
};

// One generic credential. The backend adds the fixed parts of the stored
// form: generic type, no flags, no alias, no attributes, enterprise persistence.
struct CredentialRecord {
    std::u16string target_name;
    std::u16string user_name;
    std::u16string comment;
    std::vector<std::uint8_t> blob;
};

struct CredentialWriteResult {
    bool ok = false;
    std::uint32_t error_code = 0;
    std::u16string error_text;
};

class CredentialBackend {
public:
    virtual ~CredentialBackend() = default;
    virtual CredentialReadResult read(std::u16string_view target_name) = 0;
    // Creates the entry or replaces the one with the same target name.
    virtual CredentialWriteResult write(const CredentialRecord& record) = 0;
    // Deletes the entry; an entry that is not there is no failure.
    virtual CredentialWriteResult remove(std::u16string_view target_name) = 0;
};

// This operating system's store (the file-backed stand-in off Windows).
std::shared_ptr<CredentialBackend> make_system_credential_backend();

// The backend every caller in the process uses; the system's by default.
std::shared_ptr<CredentialBackend> credential_backend();

// Replaces the process-wide backend; nullptr goes back to the system's.
void set_credential_backend(std::shared_ptr<CredentialBackend> backend);

}  // namespace kestrune::platform
