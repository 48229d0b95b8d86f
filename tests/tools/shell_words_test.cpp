/*
 * Pins how split_shell_words turns a command text into words and when it refuses one. A table
 * pairs texts with the exact words expected, and a second test gives texts that end inside a
 * quotation, where an error must come back instead of a partial list.
 */
#include <gtest/gtest.h>

#include "tools/shell_words.hpp"

namespace kestrune::tools {
namespace {

using Words = std::vector<std::string>;

TEST(ShellWords, SplitsByQuotingAndEscapingRules) {
    struct Case {
        std::string text;
        Words words;
    };
    const Case cases[] = {
        {"net start", {"net", "start"}},
        {"  a \t b\nc  ", {"a", "b", "c"}},
        {"a\rb\vc", {"a\rb\vc"}},  // only blank, tab and newline separate
        {"'a b' \"c d\"", {"a b", "c d"}},
        {"'$HOME `x` \\n'", {"$HOME `x` \\n"}},  // nothing is special in single quotes
        {R"("\$ \` \" \\ \n")", {R"($ ` " \ \n)"}},
        {"\"a\\\nb\"", {"ab"}},
        {R"(a\ b \'c\")", {"a b", "'c\""}},
        {"a\\\nb", {"ab"}},
        {"a \\\n b", {"a", "b"}},  // a continued line starts no word
        {"end\\", {"end\\"}},
        {"x'y'\"z\"w", {"xyzw"}},
        {"'' \"\"", {"", ""}},
        {"a '' b", {"a", "", "b"}},
        {"a #comment b\nc", {"a", "c"}},
        {"a#b c# #d", {"a#b", "c#"}},
        {"\"#a\" \\#b", {"#a", "#b"}},
        {"$HOME *.txt ~ $(id)", {"$HOME", "*.txt", "~", "$(id)"}},  // no expansion
        {"cmd /V:ON /C \"set /p ip=Enter (192.0.2.1): && tracert !ip!\"",
         {"cmd", "/V:ON", "/C", "set /p ip=Enter (192.0.2.1): && tracert !ip!"}},
        {"", {}},
        {" \t\n ", {}},
        {"# only a comment", {}},
        {"  #one\n#two", {}},
        {"caf\xC3\xA9 \xE2\x80\x99x", {"caf\xC3\xA9", "\xE2\x80\x99x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto words = split_shell_words(c.text);
        ASSERT_TRUE(words.has_value()) << words.error();
        EXPECT_EQ(*words, c.words);
    }
}

TEST(ShellWords, TextEndingInsideQuotesIsAnError) {
    // The escaped quote in "a\" closes nothing, and a final backslash inside double quotes is an
    // error too, though unquoted it is kept.
    for (std::string text : {"'open", "a \"open", "\"a\\\"", "\"ends in backslash\\", "ok 'x' 'y"}) {
        SCOPED_TRACE(text);
        auto words = split_shell_words(text);
        ASSERT_FALSE(words.has_value());
        EXPECT_EQ(words.error(), "missing closing quote");
    }
}

}  // namespace
}  // namespace kestrune::tools
