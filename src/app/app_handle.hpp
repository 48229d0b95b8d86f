// The running application, as the shell hands it to the commands that act on
// the whole application: the shell's application control.
#pragma once

#include "shell/window_control.hpp"

namespace kestrune {

using AppHandle = AppControl;

}  // namespace kestrune
