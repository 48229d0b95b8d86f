// The XML of one generated service-state event, as the event-log benchmarks
// feed it to the pass: 30 in each 100 carry personal data (a SID, a user's
// path, an IP address), and a detail text pads each to the size wanted.
// `noise` picks which events carry personal data and their address.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace kestrune::bench {

inline std::string generated_event_xml(std::string_view channel, std::int64_t record_id, std::uint64_t noise,
                                       std::size_t detail_length) {
    std::string data = fmt::format("<Data Name='ServiceName'>Background worker {}</Data>", record_id % 97);
    if (noise % 100 < 30)
        data += fmt::format("<Data Name='TargetUserSid'>S-1-5-21-{}-{}-{}-1001</Data>"
                            "<Data Name='Path'>C:\\Users\\user{}\\AppData\\Local\\Temp\\x.tmp</Data>"
                            "<Data Name='IpAddress'>10.{}.{}.{}</Data>",
                            1000000 + record_id, 2000000 + record_id, 3000000 + record_id, record_id % 50,
                            noise >> 8 & 255, noise >> 16 & 255, noise >> 24 & 255);
    data += "<Data Name='Detail'>" + std::string(detail_length, 'd') + "</Data>";
    return fmt::format(
        "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System>"
        "<Provider Name='Service Control Manager' Guid='{{555908d1-a6d7-4695-8e1e-26931d2012f4}}' "
        "EventSourceName='Service Control Manager'/><EventID Qualifiers='16384'>7036</EventID><Version>0</Version>"
        "<Level>{}</Level><Task>0</Task><Opcode>0</Opcode><Keywords>0x8080000000000000</Keywords>"
        "<TimeCreated SystemTime='2026-12-01T08:{:02}:{:02}.1234567Z'/><EventRecordID>{}</EventRecordID>"
        "<Correlation/><Execution ProcessID='812' ThreadID='6120'/><Channel>{}</Channel>"
        "<Computer>WS-0142.corp.example</Computer><Security/></System><EventData>{}</EventData></Event>",
        record_id % 6, record_id / 60 % 60, record_id % 60, record_id, channel, data);
}

}  // namespace kestrune::bench
