// Whether the catalogue holds a command text with a launch kind: the launcher
// starts nothing else, whatever a page sends.
#pragma once

#include <string_view>

#include "tools/tool_type.hpp"

namespace kestrune::tools {

// True when an entry, hidden ones included, has exactly this command and a
// kind that reads as `kind`.
bool catalogue_holds(std::string_view raw, ToolType kind);

}  // namespace kestrune::tools
