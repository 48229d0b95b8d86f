/*
 * Turns a catalogue command into a detached process. launch_tool splits the text, checks it
 * against the catalogue, has build_tool_launch wrap the words for the kind and passes the result
 * to the starter. The first failing step ends the call with its own error text, so nothing starts
 * before the checks have passed.
 */
#include "tools/command_prompt.hpp"

#include "tools/catalogue_match.hpp"
#include "tools/elevated_arguments.hpp"
#include "tools/shell_words.hpp"

namespace kestrune::tools {

ToolLaunch build_tool_launch(const std::vector<std::string>& words, ToolType kind) {
    switch (kind) {
        case ToolType::Gui: {
            // The empty argument is the window title that `start` expects
            // before a quoted command.
            ToolLaunch launch{"cmd", {"/C", "start", ""}};
            launch.arguments.insert(launch.arguments.end(), words.begin(), words.end());
            return launch;
        }
        case ToolType::Cmd: {
            // The words `ipconfig` and `/all` give `cmd /C start cmd /k ipconfig /all`: `start`
            // opens the new console and `/k` keeps it open.
            ToolLaunch launch{"cmd", {"/C", "start", "cmd", "/k"}};
            launch.arguments.insert(launch.arguments.end(), words.begin(), words.end());
            return launch;
        }
        case ToolType::CmdAdmin:
            return ToolLaunch{"powershell", {"-Command", elevated_argument(words)}};
    }
    return {};
}

std::expected<CommandOutput, std::string> launch_tool(std::string_view raw, ToolType kind,
                                                      platform::ProcessStarter& starter) {
    auto words = split_shell_words(raw);
    if (!words) return std::unexpected("parse error: " + words.error());
    if (words->empty()) return std::unexpected(std::string("empty command"));
    // Compares the raw text, not the words: a text that differs from its entry by one extra blank
    // is refused although it splits into the same words.
    if (!catalogue_holds(raw, kind))
        return std::unexpected(std::string("unknown tool: no toolbox entry has this command and kind"));

    ToolLaunch launch = build_tool_launch(*words, kind);
    if (auto started = starter.start_detached(launch.program, launch.arguments); !started)
        return std::unexpected("spawn error: " + started.error().text());
    return CommandOutput{};
}

}  // namespace kestrune::tools
