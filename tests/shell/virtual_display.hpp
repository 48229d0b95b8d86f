// An X server (Xvfb, 1920 x 1080) with openbox as window manager, started for
// a test and stopped with it.
#pragma once

#include <memory>
#include <string>

#include "child_process.hpp"

namespace kestrune::testing {

class VirtualDisplay {
public:
    // Nothing when Xvfb is not installed or does not come up.
    static std::unique_ptr<VirtualDisplay> start();

    const std::string& name() const { return name_; }  // ":N"
    std::string environment() const { return "DISPLAY=" + name_; }

private:
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> window_manager_;
    std::string name_;
};

bool xvfb_installed();

}  // namespace kestrune::testing
