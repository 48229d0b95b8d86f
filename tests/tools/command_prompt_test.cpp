/*
 * Follows a tool command from its raw text to the process that would be started. split_shell_words
 * cuts the text into words, build_tool_launch wraps them for cmd or PowerShell according to the
 * kind, and launch_tool adds the checks and passes the result to a ProcessStarter. A recording
 * starter takes the place of the real one, so nothing is run. The elevated form gets its own
 * tests, because its words end up inside a single-quoted PowerShell string.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/command_line.hpp"
#include "powershell_string.hpp"
#include "tools/command_prompt.hpp"
#include "tools/elevated_arguments.hpp"
#include "tools/shell_words.hpp"

namespace kestrune::tools {
namespace {

using Words = std::vector<std::string>;

// Skips launch_tool and so the catalogue check. The text must have balanced quotes, since value()
// is taken without a test.
std::string launch_line(const std::string& raw, ToolType kind) {
    ToolLaunch launch = build_tool_launch(split_shell_words(raw).value(), kind);
    return platform::build_command_line(launch.program, launch.arguments);
}

TEST(ToolLaunchLine, EachKindStartsThroughTheConsoleInterpreterOrPowerShell) {
    struct Case {
        std::string raw;
        ToolType kind;
        std::string line;
    };
    // For Gui, the empty "" is the window title that start expects: start reads a first quoted
    // argument as the title, so a quoted program name could otherwise be mistaken for it. For Cmd,
    // the inner cmd /k keeps the console open after the command ends. Splitting removes the quotes
    // around the long tracert text, and build_command_line puts them back because that word
    // contains spaces.
    const Case cases[] = {
        {"appwiz.cpl", ToolType::Gui, R"("cmd" /C start "" appwiz.cpl)"},
        {"perfmon /rel", ToolType::Gui, R"("cmd" /C start "" perfmon /rel)"},
        {"ms-settings:startupapps", ToolType::Gui, R"("cmd" /C start "" ms-settings:startupapps)"},
        {"net start", ToolType::Cmd, R"("cmd" /C start cmd /k net start)"},
        {"GPResult /h gpresult.html", ToolType::Cmd, R"("cmd" /C start cmd /k GPResult /h gpresult.html)"},
        {R"(cmd /V:ON /C "set /p ip=Enter destination IP (192.0.2.1) or host (example.com): && tracert !ip!")",
         ToolType::Cmd,
         R"("cmd" /C start cmd /k cmd /V:ON /C "set /p ip=Enter destination IP (192.0.2.1) or host (example.com): && tracert !ip!")"},
        {"netstat -bq", ToolType::CmdAdmin,
         R"("powershell" -Command "Start-Process cmd -Verb RunAs -ArgumentList '/k netstat -bq'")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(launch_line(c.raw, c.kind), c.line);
    }
}

TEST(ElevatedArgument, JoinsWordsForTheConsoleInterpreter) {
    // The 48 characters run through the opening single quote, "/k" and the space after it, so the
    // joined words can follow directly.
    EXPECT_EQ(ELEVATED_ARGUMENT_PREFIX.size(), 48u);
    EXPECT_EQ(join_args({"netstat", "-bq"}), "netstat -bq");
    // A space puts a word in double quotes. A single quote is doubled, which is how PowerShell
    // writes one inside a single-quoted string.
    EXPECT_EQ(join_args({"echo", "a b", "it's"}), "echo \"a b\" it''s");
    EXPECT_EQ(join_args({"netstat", ""}), "netstat ");
    EXPECT_EQ(join_args({"a\tb"}), "a\tb");
    EXPECT_EQ(build_tool_launch({"echo", "a b", "it's"}, ToolType::CmdAdmin).arguments,
              (Words{"-Command", "Start-Process cmd -Verb RunAs -ArgumentList '/k echo \"a b\" it''s'"}));
}

// Whatever the words hold, PowerShell sees exactly one string after the
// prefix, running to the end of the command, and it holds the words as typed.
TEST(ElevatedArgument, NoWordCanLeaveThePowerShellString) {
    struct Case {
        Words words;
        std::string console_text;  // what the elevated console receives after "/k "
    };
    // PowerShell also accepts the curly forms U+2018 to U+201B as single quotes, so they need
    // doubling just like the plain one. In the last case the word ends in U+2019 right before the
    // closing quote. Left single, it would pair up with that quote, and the string would have no
    // end.
    const Case cases[] = {
        {{"netstat", "-bq"}, "netstat -bq"},
        {{"x'; Remove-Item C:\\ -Recurse; '"}, "\"x'; Remove-Item C:\\ -Recurse; '\""},
        {{"'", "''", "'''"}, "' '' '''"},
        {{"a\u2019;calc;\u2018"}, "a\u2019;calc;\u2018"},
        {{"\u201A\u201B", "x\u2018"}, "\u201A\u201B x\u2018"},
        {{"'\u2019", "end'"}, "'\u2019 end'"},
        {{"$(calc)", "`n", "\"'"}, "$(calc) `n \"\"'\""},
        {{"a\"b c"}, "\"a\"b c\""},
        {{"tail\u2019"}, "tail\u2019"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.console_text);
        std::string command = elevated_argument(c.words);
        // Stops just before the opening quote, because read_single_quoted must be given the
        // position of the quote itself.
        std::string_view head = "Start-Process cmd -Verb RunAs -ArgumentList ";
        ASSERT_TRUE(command.starts_with(head));
        auto string = testing::read_single_quoted(command, head.size());
        ASSERT_TRUE(string.has_value());
        // Ending at the last character proves that no text follows the closing quote, where
        // PowerShell would read it as code.
        EXPECT_EQ(string->end, command.size()) << command;
        EXPECT_EQ(string->content, "/k " + c.console_text);
    }
}

class RecordingStarter : public platform::ProcessStarter {
public:
    Status start_detached(const std::string& program, const std::vector<std::string>& arguments) override {
        // Recorded before the failure is returned, so starts counts attempts and not successes.
        starts.push_back({program, arguments});
        if (failure) return fail(*failure);
        return {};
    }
    std::vector<ToolLaunch> starts;
    std::optional<std::string> failure;
};

TEST(LaunchTool, ChecksTheTextBeforeStartingAnything) {
    struct Case {
        std::string raw;
        ToolType kind;
        std::string error;
    };
    const std::string refused = "unknown tool: no toolbox entry has this command and kind";
    // Parsing comes before the catalogue lookup, so an empty or badly quoted text gets its own
    // error and not the refusal. "# regedit.exe" is empty because the shell rules treat it as a
    // comment. The lookup uses the raw text, not the words, so a second space is refused. The case
    // with a NUL gives its length, 11, since the literal would otherwise end at the NUL and become
    // plain "net start".
    const Case cases[] = {
        {"", ToolType::Gui, "empty command"},
        {"   ", ToolType::Cmd, "empty command"},
        {"# regedit.exe", ToolType::CmdAdmin, "empty command"},
        {"'netstat -bq", ToolType::CmdAdmin, "parse error: missing closing quote"},
        {"net \"start", ToolType::Gui, "parse error: missing closing quote"},
        {"calc.exe", ToolType::Gui, refused},
        {"netstat -bq", ToolType::Cmd, refused},    // catalogued, but not as a plain console
        {"regedit.exe", ToolType::CmdAdmin, refused},
        {"net  start", ToolType::Cmd, refused},     // same words, different text
        {"net start & calc", ToolType::Cmd, refused},
        {std::string("net start\0x", 11), ToolType::Cmd, refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        RecordingStarter starter;
        auto output = launch_tool(c.raw, c.kind, starter);
        ASSERT_FALSE(output.has_value());
        EXPECT_EQ(output.error(), c.error);
        EXPECT_TRUE(starter.starts.empty());
    }
}

TEST(LaunchTool, StartsWhatTheCatalogueHolds) {
    RecordingStarter starter;
    auto output = launch_tool("netstat -bq", ToolType::CmdAdmin, starter);
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_EQ(output->stdout_text, "");
    EXPECT_EQ(output->stderr_text, "");
    // start_detached returns only a Status, so the empty texts and the 0 are fixed values for a
    // successful start and tell nothing about how the tool ended.
    EXPECT_EQ(output->exit_code, 0);
    ASSERT_TRUE(launch_tool("dism /Online /Cleanup-Image /RestoreHealth", ToolType::Cmd, starter));  // hidden
    ASSERT_TRUE(launch_tool("perfmon /rel", ToolType::Gui, starter));
    ASSERT_EQ(starter.starts.size(), 3u);
    EXPECT_EQ(starter.starts[0].program, "powershell");
    EXPECT_EQ(starter.starts[1].arguments,
              (Words{"/C", "start", "cmd", "/k", "dism", "/Online", "/Cleanup-Image", "/RestoreHealth"}));
    EXPECT_EQ(starter.starts[2].arguments, (Words{"/C", "start", "", "perfmon", "/rel"}));
}

TEST(LaunchTool, ReportsTheStarterFailureAsSpawnError) {
    RecordingStarter starter;
    starter.failure = "program not found";
    // The command must be a catalogued one, or launch_tool would refuse it before reaching the
    // starter.
    auto output = launch_tool("hostname", ToolType::Cmd, starter);
    ASSERT_FALSE(output.has_value());
    EXPECT_EQ(output.error(), "spawn error: program not found");
}

}  // namespace
}  // namespace kestrune::tools
