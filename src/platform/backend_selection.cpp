// The process-wide choice of credential backend and random source, each made
// on first use.
#include "core/process_setting.hpp"
#include "platform/credential_backend.hpp"
#include "platform/random_source.hpp"

namespace kestrune::platform {

std::shared_ptr<CredentialBackend> credential_backend() {
    return process_setting<std::shared_ptr<CredentialBackend>>().get_or_make(make_system_credential_backend);
}

void set_credential_backend(std::shared_ptr<CredentialBackend> backend) {
    process_setting<std::shared_ptr<CredentialBackend>>().set(std::move(backend));
}

std::shared_ptr<RandomSource> random_source() {
    return process_setting<std::shared_ptr<RandomSource>>().get_or_make(make_system_random_source);
}

void set_random_source(std::shared_ptr<RandomSource> source) {
    process_setting<std::shared_ptr<RandomSource>>().set(std::move(source));
}

}  // namespace kestrune::platform
