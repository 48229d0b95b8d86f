// Feeds arbitrary bytes to the command argument decoders: first as a raw byte
// payload, then, when they parse as JSON, as the arguments object and as a
// table query's options. Nothing may crash, hang or trip a sanitizer.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "app/command.hpp"
#include "database/page_query/query_options.hpp"

namespace {

using namespace kestrune;

const CommandHandler& preference_setter() {
    static const CommandHandler handler = command(
        [](std::string key, std::string value) -> CommandResult { return nlohmann::json::array({key, value}); },
        string_arg("key"), string_arg("value"));
    return handler;
}

const CommandHandler& table_query() {
    static const CommandHandler handler =
        command([](QueryOptions options) -> CommandResult { return options.columns.size(); },
                json_arg("options", decode_query_options_arg));
    return handler;
}

void run(const CommandHandler& handler, const char* name, std::variant<nlohmann::json, RawPayload> arguments) {
    Invocation invocation;
    invocation.command = name;
    invocation.arguments = std::move(arguments);
    CommandOutcome outcome = handler(invocation);
    if (!outcome.is_ready()) __builtin_trap();
    CommandResult result = std::move(outcome).take_result();
    // Every failure is an argument error with its prefix.
    if (!result && result.error().rfind("invalid args `", 0) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    run(preference_setter(), "set_user_preference", RawPayload(data, data + size));

    auto value = nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return 0;

    run(preference_setter(), "set_user_preference", value);
    run(table_query(), "get_table_data", value);
    run(table_query(), "get_table_data", nlohmann::json{{"options", value}});

    auto decoded = decode_query_options_arg(value);
    if (!decoded && decoded.error().empty()) __builtin_trap();
    return 0;
}
