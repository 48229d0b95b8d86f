// inventory.json comes from a file anyone may edit: any text must give a
// snapshot or a clear error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/host/inventory_snapshot.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto snapshot = kestrune::platform::host::parse_inventory(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (!snapshot && snapshot.error().text().empty()) __builtin_trap();
    return 0;
}
