// The toolbox's commands as a page reaches them: through the dispatcher.
#include <gtest/gtest.h>

#include "../app/invocation_fixture.hpp"
#include "app/dispatcher.hpp"
#include "fakes/scoped_env.hpp"
#include "tools/commands.hpp"

namespace kestrune {
namespace {

using nlohmann::json;
using testing::Answer;
using testing::PendingCall;
using testing::json_string;

// Takes one command through the dispatcher and waits for its answer. The checks are EXPECT and not
// ASSERT because a fatal assertion can't be used in a function that returns a value; when no
// answer comes, the empty Answer lets the caller go on and fail its own checks.
Answer call(const std::string& name, std::variant<json, RawPayload> arguments) {
    PendingCall pending(name, std::move(arguments));
    EXPECT_TRUE(invoke_handler(pending.invocation)) << name;
    auto answer = pending.wait();
    EXPECT_TRUE(answer.has_value()) << name;
    return answer.value_or(Answer{});
}

// The answer is compared as text and not as parsed JSON, since nlohmann's json sorts object keys
// and would hide a change of their order.
TEST(ToolboxCommands, CatalogueArrivesInItsOwnKeyOrderWhateverTheArguments) {
    // No keys, an unknown key and a bytes payload must all be ignored alike.
    for (auto arguments : {std::variant<json, RawPayload>(json::object()),
                           std::variant<json, RawPayload>(json{{"x", 1}}),
                           std::variant<json, RawPayload>(RawPayload{1, 2})}) {
        Answer answer = call("get_all_toolbox_items", arguments);
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.json_text, tools::get_all_toolbox_items());
        EXPECT_TRUE(answer.json_text.starts_with(R"([{"id":"toolbox-1","title":)"));
    }
}

// The rows follow the order of the checks. With both keys missing, or with a bad raw beside a bad
// toolType, the error names raw, so raw is decoded first.
TEST(ToolboxCommands, RunToolCommandDecodesRawThenToolType) {
    struct Case {
        json arguments;
        std::string error;
    };
    // Errors found while decoding carry the "invalid args" prefix with the key's name. The last
    // three rows decode well and are refused by the command itself, so their texts have no such
    // prefix.
    const Case cases[] = {
        {json::object(),
         "invalid args `raw` for command `run_tool_command`: command run_tool_command missing required key raw"},
        {json{{"raw", 5}, {"toolType", "Gui"}},
         "invalid args `raw` for command `run_tool_command`: invalid type: integer `5`, expected a string"},
        {json{{"raw", "netstat -bq"}},
         "invalid args `toolType` for command `run_tool_command`: command run_tool_command missing required key "
         "toolType"},
        {json{{"raw", "netstat -bq"}, {"toolType", "Gui"}},
         "invalid args `toolType` for command `run_tool_command`: unknown variant `Gui`, expected one of `GUI`, "
         "`gui`, `CMD`, `cmd`, `CMD-ADMIN`, `CMD-Admin`, `CMDADMIN`, `CmdAdmin`, `cmd-admin`"},
        {json{{"raw", "netstat -bq"}, {"toolType", json::array()}},
         "invalid args `toolType` for command `run_tool_command`: invalid type: sequence, expected string or map"},
        {json{{"raw", ""}, {"toolType", {{"gui", nullptr}}}}, "empty command"},
        {json{{"raw", "'x"}, {"toolType", "CMD"}}, "parse error: missing closing quote"},
        {json{{"raw", "calc.exe"}, {"toolType", "GUI"}}, "unknown tool: no toolbox entry has this command and kind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        Answer answer = call("run_tool_command", c.arguments);
        EXPECT_FALSE(answer.ok);
        // An error also travels as JSON text, so the expected message is encoded as a JSON string
        // before comparing.
        EXPECT_EQ(answer.json_text, json_string(c.error));
    }

    // A bytes payload has no keys to look up, so decoding already stops at the first argument,
    // raw.
    Answer bytes = call("run_tool_command", RawPayload{});
    EXPECT_EQ(bytes.json_text,
              json_string("invalid args `raw` for command `run_tool_command`: command run_tool_command expected a "
                          "value for key raw but the IPC call used a bytes payload"));
}

TEST(ToolboxCommands, RunToolCommandReportsAMissingProgram) {
#ifdef _WIN32
    // The skip returns from the test, so on Windows the command below is never started.
    GTEST_SKIP() << "on Windows programs come from the system's folders, which always hold cmd and powershell";
#endif
    testing::ScopedEnv no_folders("KESTRUNE_PROGRAM_FOLDERS", "");
    // This command and kind must match a toolbox entry: otherwise the answer would be the "unknown
    // tool" error that calc.exe gets above, and the start of the program would not be reached.
    Answer answer = call("run_tool_command", json{{"raw", "netstat -bq"}, {"toolType", "CMD-Admin"}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json_text, json_string("spawn error: program not found"));
}

}  // namespace
}  // namespace kestrune
