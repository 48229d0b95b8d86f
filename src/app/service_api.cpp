/*
 * Both functions use one process-wide slot, chosen by the pointer type. Callers share ownership,
 * so a client in use survives its replacement.
 */
#include "app/service_api.hpp"

#include "app/build_settings.hpp"
#include "core/process_setting.hpp"

namespace kestrune {

std::shared_ptr<remote::ServiceApi> service_api() {
    return process_setting<std::shared_ptr<remote::ServiceApi>>().get_or_make(
        [] { return std::make_shared<remote::ServiceApi>(std::string(kApiBaseUrl)); });
}

void set_service_api(std::shared_ptr<remote::ServiceApi> api) {
    process_setting<std::shared_ptr<remote::ServiceApi>>().set(std::move(api));
}

}  // namespace kestrune
