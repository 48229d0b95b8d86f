/*
 * Checks how arguments are joined into one Windows command line. Each case compares the exact text
 * and then parses it back to the original argument.
 */
#include <gtest/gtest.h>

#include "platform/command_line.hpp"
#include "windows_argv.hpp"

namespace kestrune::platform {
namespace {

TEST(CommandLine, QuotesOnlyWhatNeedsItAndReadsBack) {
    struct Case {
        std::string argument;
        std::string written;
    };
    // Backslashes double only in front of a quote: in a\\"b two become four, and one more escapes
    // the quote, five in all. A closing quote counts too, hence the doubled end of "C:\my dir\\".
    const Case cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"a b", "\"a b\""},
        {"a\tb", "\"a\tb\""},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"x\"y", R"(x\"y)"},
        {R"(C:\dir\)", R"(C:\dir\)"},
        {R"(C:\my dir\)", R"("C:\my dir\\")"},
        {R"(a\\"b)", R"(a\\\\\"b)"},
        {R"(a\b c)", R"("a\b c")"},
        {"\xE2\x80\x99x", "\xE2\x80\x99x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        std::string line = build_command_line("cmd", {c.argument});
        EXPECT_EQ(line, "\"cmd\" " + c.written);
        // Drops the six characters of the quoted cmd and its space, leaving the argument's own
        // text.
        EXPECT_EQ(testing::parse_windows_arguments(line.substr(6)), std::vector<std::string>{c.argument});
    }
}

TEST(CommandLine, TheGuiFormOfAnAppletReadsAsDocumented) {
    EXPECT_EQ(build_command_line("cmd", {"/C", "start", "", "appwiz.cpl"}), R"("cmd" /C start "" appwiz.cpl)");
}

}  // namespace
}  // namespace kestrune::platform
