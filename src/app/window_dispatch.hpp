// Hands the window commands to the dispatcher's worker threads.
#pragma once

#include "shell/invocation.hpp"

namespace kestrune {

// Takes the invocation when it names a window command and answers it from a
// thread of its own (the commands wait for the UI thread, so they never run
// on it); declines every other name.
bool dispatch_window_command(ShellInvocation& invocation);

}  // namespace kestrune
