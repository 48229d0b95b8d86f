// Ending the process at once: standard output and error are flushed, then
// _Exit skips destructors and exit handlers, since other threads may still
// hold the objects they would tear down.
#pragma once

namespace kestrune {

[[noreturn]] void end_process(int code);

}  // namespace kestrune
