#include "remote/device_identity.hpp"

#include "database/credentials.hpp"

namespace kestrune::remote {

std::mutex& device_identity_mutex() {
    static auto* mutex = new std::mutex;  // never destroyed: detached threads may still hold it at exit
    return *mutex;
}

Status store_device_pair(std::string_view device_id, std::string_view device_secret) {
    auto old_secret = read_credential_entry(kCredentialService, kDeviceSecretUser);
    if (!old_secret) return fail(old_secret.error());
    if (Status written = write_credential_string(kCredentialService, kDeviceSecretUser, device_secret); !written)
        return written;
    Status id_written = write_credential_string(kCredentialService, kDeviceIdUser, device_id);
    if (!id_written) {
        // Best effort: if this fails too, the store refuses writes altogether.
        if (*old_secret)
            (void)write_credential_string(kCredentialService, kDeviceSecretUser, **old_secret);
        else
            (void)delete_credential(kCredentialService, kDeviceSecretUser);
    }
    return id_written;
}

}  // namespace kestrune::remote
