#include "platform/fatal_message.hpp"

#include <cstdio>

namespace kestrune::platform {

// The GTK shell is started from a terminal or a desktop entry that keeps its
// output: the line is what the user gets.
void show_fatal_message(std::string_view text) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}

}  // namespace kestrune::platform
