// Any text through the personal-data masking and the event converter.
#include <cstddef>
#include <cstdint>
#include <string>

#include "collect/heartbeat/events_conv.hpp"
#include "collect/heartbeat/events_filter.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The string is built with an explicit length, so zero bytes inside the input reach all four
    // functions. Their results are dropped, since only surviving the call matters here.
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)kestrune::mask_personal_data(text);
    (void)kestrune::extract_xml_tag_text(text, "EventID");
    (void)kestrune::extract_xml_attribute(text, "Name");
    (void)kestrune::convert_event_xml(text);
    return 0;
}
