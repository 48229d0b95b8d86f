/*
 * Pins the names, statements and column words used for generated indexes. Names are compared with
 * those the schema already holds, because a name that came out differently would let CREATE INDEX
 * IF NOT EXISTS add a second index over the same columns. index_column_list() turns columns into
 * quoted text, dynamic_index_name() gives a table and its columns a name, and
 * dynamic_index_statement() puts that name into the SQL. The last test covers the step that picks
 * usable column names from expressions.
 */
#include "database/indexes/dynamic_index_name.hpp"
#include "database/indexes/index_candidates.hpp"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

struct SchemaIndex {
    const char* table;
    std::vector<std::string> columns;
    const char* name;
};

// Every "_dyn_" index of the schema, with its columns as a query would name
// them (substr(message,1,256) counts as message).
const SchemaIndex kSchemaIndexes[] = {
    {"device_drivers", {"status"}, "idx_device_drivers_dyn_361dccb94180"},
    {"device_drivers", {"pnp_class"}, "idx_device_drivers_dyn_7c5385bde10b"},
    {"device_drivers", {"manufacturer"}, "idx_device_drivers_dyn_c0f7c90e93cc"},
    {"device_drivers",
     {"name", "device_id", "status", "pnp_class", "service", "manufacturer", "description"},
     "idx_device_drivers_dyn_e16245c417c5"},
    {"event_logs",
     {"time_created", "log_name", "provider_name", "level_display_name", "event_id", "message"},
     "idx_event_logs_dyn_276377d9310b"},
    {"event_logs", {"time_created"}, "idx_event_logs_dyn_c013fa7e5019"},
    {"event_logs", {"log_name"}, "idx_event_logs_dyn_9078a6d0a60e"},
    {"event_logs", {"level_display_name"}, "idx_event_logs_dyn_5046b56f9252"},
    {"event_logs", {"provider_name"}, "idx_event_logs_dyn_c7fc53fabd68"},
    {"event_logs", {"event_id"}, "idx_event_logs_dyn_26d8548c446c"},
    {"event_logs", {"message"}, "idx_event_logs_dyn_760b1a12287f"},
    {"service_info", {"status_code"}, "idx_service_info_dyn_a76ca0952d8f"},
    {"service_info", {"start_type"}, "idx_service_info_dyn_32b142caae0d"},
    {"service_info", {"account"}, "idx_service_info_dyn_8f6f9abe26ce"},
    {"service_info",
     {"status_code", "name", "display_name", "start_type", "account", "binary_path"},
     "idx_service_info_dyn_5eb7e9283e03"},
    {"startup_apps", {"user"}, "idx_startup_apps_dyn_dcff01f7d0e0"},
    {"startup_apps", {"location"}, "idx_startup_apps_dyn_317c03ef00ac"},
    {"startup_apps", {"name"}, "idx_startup_apps_dyn_611a7afc022a"},
    {"startup_apps", {"user", "name", "location", "id", "command"}, "idx_startup_apps_dyn_b36e3ae66678"},
    {"task_info", {"state"}, "idx_task_info_dyn_365d5d4624c0"},
    {"task_info", {"enabled"}, "idx_task_info_dyn_2628fe1dd6f9"},
    {"task_info", {"name"}, "idx_task_info_dyn_611a7afc022a"},
    {"task_info",
     {"path", "name", "state", "last_run_time", "next_run_time", "enabled", "timestamp"},
     "idx_task_info_dyn_6cb5d0b72b4c"},
};

// Each name converts to an IndexColumn without the descending flag, so the range constructor does
// the whole conversion.
std::vector<IndexColumn> ascending(const std::vector<std::string>& names) {
    return {names.begin(), names.end()};
}

// The digits at the end depend on the columns and not on the table: {"name"} gives 611a7afc022a
// for both startup_apps and task_info, and only the table part of the name keeps the two apart.
TEST(DynamicIndexName, EqualsTheSchemaIndexNames) {
    for (const SchemaIndex& index : kSchemaIndexes)
        EXPECT_EQ(dynamic_index_name(index.table, ascending(index.columns)), index.name) << index.name;
}

// A descending key names an index of its own; ascending lists keep the names
// they always had.
TEST(DynamicIndexName, ADescendingKeyIsPartOfTheList) {
    // Leaving out the second member means ascending, so only time_created gets DESC in the list.
    const std::vector<IndexColumn> descending = {{"provider_name"}, {"time_created", true}};
    EXPECT_EQ(index_column_list(descending), "\"provider_name\", \"time_created\" DESC");
    EXPECT_NE(dynamic_index_name("event_logs", descending),
              dynamic_index_name("event_logs", {"provider_name", "time_created"}));
    EXPECT_EQ(dynamic_index_statement("idx", "event_logs", descending),
              "CREATE INDEX IF NOT EXISTS \"idx\" ON \"event_logs\"(\"provider_name\", \"time_created\" DESC);");
}

TEST(DynamicIndexName, SipHashMatchesTheReferenceVector) {
    // SipHash-1-3, zero keys, empty input: the reference implementation's value.
    EXPECT_EQ(siphash13_zero_key(""), 0xd1fba762150c532cULL);
}

// The generated name holds the table in lower case, while the ON clause keeps the caller's
// spelling. SQLite ignores case in identifiers such as these, so either spelling reaches the same
// table.
TEST(DynamicIndexName, TableIsLowerCasedInTheNameOnly) {
    const std::vector<IndexColumn> columns{"time_created", "log_name"};
    const std::string statement =
        dynamic_index_statement(dynamic_index_name("Event_Logs", columns), "Event_Logs", columns);
    EXPECT_TRUE(statement.starts_with("CREATE INDEX IF NOT EXISTS \"idx_event_logs_dyn_")) << statement;
    EXPECT_TRUE(statement.ends_with(" ON \"Event_Logs\"(\"time_created\", \"log_name\");")) << statement;
    EXPECT_EQ(dynamic_index_statement(dynamic_index_name("device_drivers", {"status"}), "device_drivers", {"status"}),
              "CREATE INDEX IF NOT EXISTS \"idx_device_drivers_dyn_361dccb94180\" ON \"device_drivers\"(\"status\");");
}

TEST(IndexCandidates, KeepsTheFirstWordOfPlainNamesOnly) {
    EXPECT_EQ(index_column_words({"count(1)", "substr(message,1,256)"}), std::vector<std::string>{});
    // Whatever follows the first word is cut off, leading blanks are skipped, and order and
    // duplicates stay: log_name appears twice in the result.
    EXPECT_EQ(index_column_words({"log_name COLLATE NOCASE", "  \t event_id", "rowid", "log_name"}),
              (std::vector<std::string>{"log_name", "event_id", "rowid", "log_name"}));
    // The hyphen disqualifies "na-me". C2 A0 and E3 80 80 are the UTF-8 forms of the no-break and
    // the ideographic space, and both separate words. The literal is split before DESC because D
    // and E are hexadecimal digits and would be read as part of the \x80 escape.
    EXPECT_EQ(index_column_words({"", "   ", "na-me", "\xC2\xA0name\xE3\x80\x80" "DESC"}),
              std::vector<std::string>{"name"});
    // first_word() alone only splits; leaving out expressions is the part of index_column_words().
    EXPECT_EQ(first_word("count(1) DESC"), "count(1)");
}

}  // namespace
}  // namespace kestrune
