/*
 * Flushes the two C streams first because std::_Exit skips that step.
 */
#include "platform/end_process.hpp"

#include <cstdio>
#include <cstdlib>

namespace kestrune::platform {

void end_process(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

}  // namespace kestrune::platform
