/*
 * Limits where this process looks for libraries by default to System32 and the application's own
 * folder, reporting a failure as text.
 */
#include "platform/library_search.hpp"

#include <windows.h>

#include "platform/win/system_error_line.hpp"

namespace kestrune::platform {

Status restrict_library_search() {
    if (::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR)) return {};
    return fail("cannot restrict where libraries are loaded from: " + win::system_error_line(::GetLastError()));
}

}  // namespace kestrune::platform
