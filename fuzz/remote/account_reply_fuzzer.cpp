// Replies come from the network: any bytes must give a record or a clear
// text, never a crash. The first byte picks the charset the reply claims.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "remote/account_types.hpp"
#include "remote/reply_json.hpp"
#include "remote/reply_text.hpp"
#include "remote/telemetry_reply.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrune::remote;
    if (size == 0) return 0;
    static constexpr std::string_view kContentTypes[] = {"application/json", "application/json; charset=utf-16be",
                                                         "text/plain; charset=latin1", "application/json; charset=\""};
    std::string_view content_type = kContentTypes[data[0] % std::size(kContentTypes)];
    std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string text = reply_text(body, content_type);
    auto telemetry = read_telemetry_response(text);
    if (!telemetry && telemetry.error().empty()) __builtin_trap();

    // Sign-in and registration replies are read from the bytes as they came.
    auto parsed = parse_reply(body);
    if (!parsed) return 0;
    auto check = [](const auto& read) {
        if (!read && read.error().empty()) __builtin_trap();
    };
    check(read_unauth_response(parsed->value));
    check(read_auth_response(parsed->value));
    check(read_device_register_response(parsed->value));
    return 0;
}
