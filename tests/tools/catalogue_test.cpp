/*
 * Pins down the toolbox catalogue from two sides: the JSON text that get_all_toolbox_items
 * returns, and the lookup by catalogue_holds that decides whether a command and kind belong
 * together. The first tests parse the text and also compare parts of it byte for byte. The last
 * one feeds each parsed entry back into the lookup, so the list and the lookup cannot drift apart
 * unnoticed.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "tools/catalogue_match.hpp"
#include "tools/commands.hpp"
#include "tools/tool_type.hpp"

namespace kestrune::tools {
namespace {

using nlohmann::ordered_json;

TEST(ToolboxItems, AnswersAll44EntriesInTableOrderWithFixedKeys) {
    std::string text = get_all_toolbox_items();
    EXPECT_EQ(text, get_all_toolbox_items());  // the same bytes every time

    // ordered_json keeps members in the order they were written. The default json type sorts them
    // by key, and the key order check below would then say nothing about the text.
    ordered_json items = ordered_json::parse(text);
    ASSERT_EQ(items.size(), 44u);
    std::set<std::string> hidden;
    std::map<std::string, int> kinds;
    std::map<std::string, int> categories;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ordered_json& item = items[i];
        std::vector<std::string> keys;
        for (const auto& member : item.items()) keys.push_back(member.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "category", "description", "type_", "command",
                                                  "hidden"}));
        // Ids count from 1 while the index counts from 0, so items[25] further down is
        // "toolbox-26".
        EXPECT_EQ(item["id"], "toolbox-" + std::to_string(i + 1));
        // Checked separately because a JSON 0.0 would also compare equal to 0.
        ASSERT_TRUE(item["hidden"].is_number_integer());
        EXPECT_TRUE(item["hidden"] == 0 || item["hidden"] == 1);
        if (item["hidden"] == 1) hidden.insert(item["id"]);
        ++kinds[item["type_"]];
        ++categories[item["category"]];
    }
    EXPECT_EQ(hidden, (std::set<std::string>{"toolbox-21", "toolbox-26", "toolbox-27", "toolbox-34", "toolbox-38"}));
    // Both tallies must add up to the 44 entries: 18 + 25 + 1 here, and 7 + 8 + 7 + 10 + 6 + 5 + 1
    // for the categories. An added or moved entry means changing these numbers as well.
    EXPECT_EQ(kinds, (std::map<std::string, int>{{"GUI", 18}, {"CMD", 25}, {"CMD-Admin", 1}}));
    EXPECT_EQ(categories, (std::map<std::string, int>{{"Applications", 7},
                                                      {"Configuration", 8},
                                                      {"Diagnostics", 7},
                                                      {"Network", 10},
                                                      {"Performance", 6},
                                                      {"Security", 5},
                                                      {"Advanced", 1}}));
    EXPECT_EQ(items[25]["type_"], "CMD-Admin");
    EXPECT_EQ(items[25]["command"], "netstat -bq");
}

TEST(ToolboxItems, WritesEntriesExactlyAndKeepsNonAsciiText) {
    std::string text = get_all_toolbox_items();
    EXPECT_TRUE(text.starts_with(
        R"([{"id":"toolbox-1","title":"Look at startup programs","category":"Applications","description":"See which apps start automatically. Find details like command, location, and user.","type_":"GUI","command":"ms-settings:startupapps","hidden":0},)"));
    EXPECT_TRUE(text.ends_with(
        R"({"id":"toolbox-44","title":"Open Registry Editor","category":"Advanced","description":"Open the Windows Registry Editor (regedit). Use with caution.","type_":"GUI","command":"regedit.exe","hidden":0}])"));
    // The literal is split before "apps" because a \x escape takes in as many hex digits as
    // follow, and the "a" would become part of it.
    EXPECT_NE(text.find("\"See what\xE2\x80\x99s running right now\xE2\x80\x94" "apps, background stuff, and startup programs.\""),
              std::string::npos);
    // In this raw literal the backslashes are part of the expected text: they are the JSON escapes
    // of the quotes inside the command.
    EXPECT_NE(text.find(R"("command":"cmd /V:ON /C \"set /p ip=Enter destination IP (192.0.2.1) or host (example.com): && tracert !ip!\"")"),
              std::string::npos);
    EXPECT_EQ(text.find("\\u"), std::string::npos);  // written as UTF-8, never escaped
}

TEST(CatalogueMatch, HoldsEveryEntryUnderItsOwnKindOnly) {
    for (const auto& item : ordered_json::parse(get_all_toolbox_items())) {
        std::string command = item["command"];
        // Goes through tool_type_from_name, so each type_ in the list must also be a name that
        // this function knows.
        ToolType kind = tool_type_from_name(item["type_"].get<std::string>()).value();
        SCOPED_TRACE(command);
        EXPECT_TRUE(catalogue_holds(command, kind));
        for (ToolType other : {ToolType::Gui, ToolType::Cmd, ToolType::CmdAdmin}) {
            if (other != kind) {
                EXPECT_FALSE(catalogue_holds(command, other));
            }
        }
    }
    // The lookup compares the exact text: one trailing space or a change of case is enough to
    // miss, although Windows itself ignores case in file names.
    EXPECT_FALSE(catalogue_holds("regedit.exe ", ToolType::Gui));
    EXPECT_FALSE(catalogue_holds("REGEDIT.EXE", ToolType::Gui));
}

}  // namespace
}  // namespace kestrune::tools
