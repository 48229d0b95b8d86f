#include "app/service_api.hpp"

#include <mutex>

#include "app/build_settings.hpp"

namespace kestrune {

namespace {

struct Selection {
    std::mutex mutex;
    std::shared_ptr<remote::ServiceApi> current;
};

Selection& selection() {
    static auto* selection = new Selection;  // never destroyed: calls may still run at exit
    return *selection;
}

}  // namespace

std::shared_ptr<remote::ServiceApi> service_api() {
    auto& chosen = selection();
    std::lock_guard lock(chosen.mutex);
    if (!chosen.current) chosen.current = std::make_shared<remote::ServiceApi>(std::string(kApiBaseUrl));
    return chosen.current;
}

void set_service_api(std::shared_ptr<remote::ServiceApi> api) {
    auto& chosen = selection();
    std::lock_guard lock(chosen.mutex);
    chosen.current = std::move(api);
}

}  // namespace kestrune
