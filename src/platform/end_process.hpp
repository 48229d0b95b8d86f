// Ending the process at once: standard output and error are flushed, then the
// process ends without destructors, exit handlers or library shutdown code,
// since other threads may still hold the objects and locks those would use.
#pragma once

namespace kestrune::platform {

[[noreturn]] void end_process(int code);

}  // namespace kestrune::platform
