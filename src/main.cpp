// Process entry.
#include "app/startup.hpp"
#include "platform/end_process.hpp"
#include "platform/fatal_message.hpp"
#include "platform/library_search.hpp"

int main() {
    // Before anything loads a library at run time.
    if (auto restricted = kestrune::platform::restrict_library_search(); !restricted) {
        kestrune::platform::show_fatal_message("error while running the application: " + restricted.error().text());
        kestrune::platform::end_process(1);
    }
    kestrune::run();
}
