/*
 * Brings up an Xvfb server and then openbox on it, and hands out the display only once the window
 * manager answers, so callers can open windows at once. Each failed stage returns null and drops
 * the object, which owns both child processes. The members are declared so that the window manager
 * is destroyed before the server.
 */
#include "virtual_display.hpp"

#include <unistd.h>

#include <chrono>
#include <thread>

namespace kestrune::testing {

bool xvfb_installed() { return access("/usr/bin/Xvfb", X_OK) == 0; }

std::unique_ptr<VirtualDisplay> VirtualDisplay::start() {
    if (!xvfb_installed()) return nullptr;
    auto display = std::make_unique<VirtualDisplay>();
    // -displayfd 1: the server picks a free display and writes its number on stdout.
    display->server_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"});
    auto number = display->server_->read_line(std::chrono::seconds(15));
    if (!number || number->empty()) return nullptr;
    display->name_ = ":" + *number;
    // Needs name_ set first, since environment() builds the DISPLAY entry from it.
    display->window_manager_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"openbox", "--sm-disable"}, std::vector<std::string>{display->environment()},
        false);
    // The window manager is up once it publishes its desktops.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!run_and_read({"xdotool", "get_num_desktops"}, {display->environment()}).empty()) return display;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return nullptr;
}

}  // namespace kestrune::testing
