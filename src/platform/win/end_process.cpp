#include "platform/end_process.hpp"

#include <windows.h>

#include <cstdio>

namespace kestrune::platform {

// _Exit would go through ExitProcess, which stops the other threads wherever
// they are and then runs every library's shutdown and thread-local clean-up
// on this one: a lock that a stopped thread held (a key derivation still
// running, say) then holds the exit up for ever. Terminating the process runs
// none of that.
void end_process(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(code));
    // Terminating oneself does not return; should it fail, end the usual way.
    ::ExitProcess(static_cast<UINT>(code));
}

}  // namespace kestrune::platform
