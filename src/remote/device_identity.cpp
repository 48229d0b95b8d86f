#include "remote/device_identity.hpp"

#include "database/spine/credentials.hpp"
#include "database/spine/wipe.hpp"

namespace kestrune::remote {

std::mutex& device_identity_mutex() {
    static auto* mutex = new std::mutex;  // never destroyed: detached threads may still hold it at exit
    return *mutex;
}

Status store_device_pair(std::string_view device_id, std::string_view device_secret) {
    // The secret to put back should the id not be written. An entry that
    // cannot be read signs no upload, so it counts as none: were it to stop
    // the registration, the user could never replace it.
    auto readable = read_credential_entry(kCredentialService, kDeviceSecretUser);
    std::optional<std::string> old_secret = readable ? std::move(*readable) : std::nullopt;
    Status stored = write_credential_string(kCredentialService, kDeviceSecretUser, device_secret);
    if (stored) {
        stored = write_credential_string(kCredentialService, kDeviceIdUser, device_id);
        // Best effort: if this fails too, the store refuses writes altogether.
        if (!stored && old_secret)
            (void)write_credential_string(kCredentialService, kDeviceSecretUser, *old_secret);
        else if (!stored)
            (void)delete_credential(kCredentialService, kDeviceSecretUser);
    }
    if (old_secret) wipe(*old_secret);
    return stored;
}

}  // namespace kestrune::remote
