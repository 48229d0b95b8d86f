// The shell's application commands, handed to the dispatcher.
#pragma once

#include "shell/invocation.hpp"

namespace kestrune {

// Turns the shell's invocation into the dispatcher's and offers it to
// `invoke_handler`; a declined name leaves the shell's invocation untouched.
bool dispatch_shell_invocation(ShellInvocation& call);

}  // namespace kestrune
