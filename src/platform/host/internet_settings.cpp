// This machine keeps its proxies in environment variables only.
#include "platform/internet_settings.hpp"

namespace kestrune::platform {

InternetSettings read_internet_settings() { return {}; }

}  // namespace kestrune::platform
