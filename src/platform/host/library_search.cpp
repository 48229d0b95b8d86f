#include "platform/library_search.hpp"

namespace kestrune::platform {

// The dynamic loader here searches only the configured system paths.
Status restrict_library_search() { return {}; }

}  // namespace kestrune::platform
