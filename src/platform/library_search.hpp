// Where the program's own library loads look.
#pragma once

#include "core/result.hpp"

namespace kestrune::platform {

// On Windows, libraries loaded at run time come from the system folder and
// the program's own folder only: never from the current folder or the
// folder the program was downloaded to, where anyone may leave a DLL of a
// wanted name. The process's first call, before anything is loaded.
Status restrict_library_search();

}  // namespace kestrune::platform
