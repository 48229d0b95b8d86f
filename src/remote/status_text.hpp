// An HTTP status as people read it: "404 Not Found".
#pragma once

#include <string>

namespace kestrune::remote {

// The code, a blank and its standard reason phrase, or "<unknown status code>"
// for a code that has none.
std::string status_text(long code);

}  // namespace kestrune::remote
