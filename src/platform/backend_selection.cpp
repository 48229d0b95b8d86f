// The process-wide choice of credential backend and random source. Both are
// created on first use and never destroyed, so threads still running at exit
// never meet a destroyed backend.
#include <mutex>

#include "platform/credential_backend.hpp"
#include "platform/random_source.hpp"

namespace kestrune::platform {

namespace {

template <class T>
struct Selection {
    std::mutex mutex;
    std::shared_ptr<T> current;
};

template <class T, class Make>
std::shared_ptr<T> current_of(Selection<T>& selection, Make make) {
    std::lock_guard lock(selection.mutex);
    if (!selection.current) selection.current = make();
    return selection.current;
}

Selection<CredentialBackend>& credential_selection() {
    static auto* selection = new Selection<CredentialBackend>;
    return *selection;
}

Selection<RandomSource>& random_selection() {
    static auto* selection = new Selection<RandomSource>;
    return *selection;
}

}  // namespace

std::shared_ptr<CredentialBackend> credential_backend() {
    return current_of(credential_selection(), make_system_credential_backend);
}

void set_credential_backend(std::shared_ptr<CredentialBackend> backend) {
    auto& selection = credential_selection();
    std::lock_guard lock(selection.mutex);
    selection.current = std::move(backend);
}

std::shared_ptr<RandomSource> random_source() {
    return current_of(random_selection(), make_system_random_source);
}

void set_random_source(std::shared_ptr<RandomSource> source) {
    auto& selection = random_selection();
    std::lock_guard lock(selection.mutex);
    selection.current = std::move(source);
}

}  // namespace kestrune::platform
