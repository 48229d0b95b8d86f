// The text of an error that ends the program, where its user reads it.
#pragma once

#include <string_view>

namespace kestrune::platform {

// One line on standard error and, on Windows, a message box that waits for
// the user: a program started from the Start menu has no console to show the
// line. Call it on the UI thread, before the program ends.
void show_fatal_message(std::string_view text);

}  // namespace kestrune::platform
