// The service API of this process: the built-in base address and the one
// HTTP client, made on first use.
#pragma once

#include <memory>

#include "remote/service_api.hpp"

namespace kestrune {

std::shared_ptr<remote::ServiceApi> service_api();

// Test programs point the calls at a stand-in of the service; nullptr goes
// back to the built-in address. The product never calls this.
void set_service_api(std::shared_ptr<remote::ServiceApi> api);

}  // namespace kestrune
