// Which index each of the data view's queries asks for: the columns its
// filters fix first, then the order it reads in, up to a column that tells
// rows apart.
#include "database/page_query/table_query_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "database/indexes/dynamic_index_name.hpp"
#include "in_memory_table.hpp"
#include "query_column.hpp"

namespace kestrune {
namespace {

using enum SortDirection;
using testing::column;

ColumnFilter equal(nlohmann::json value) { return {FilterOperator::Equal, std::move(value)}; }

std::vector<ColumnSpec> grid_page() {
    return {column("rowid", "Rowid"),
            column("time_created", "Time Created", Desc),
            column("provider_name", "Provider Name", Asc),
            column("log_name", "Log Name", Asc),
            column("level_display_name", "Event Level", Asc),
            column("event_id", "Event ID", Asc),
            column("message", "Message", Asc),
            column("count(1)", "RowCount", Desc)};
}

template <class Change>
std::vector<ColumnSpec> grid_page(Change change) {
    std::vector<ColumnSpec> columns = grid_page();
    change(columns);
    return columns;
}

TEST(TableQueryIndex, EachQueryAsksForTheIndexThatReadsWhatItShows) {
    struct Case {
        const char* name;
        std::vector<ColumnSpec> columns;
        const char* keys;
        bool repeated_events = false;  // a count places the groups
    };
    const Case cases[] = {
        // The time hardly repeats: the schema's index on it serves.
        {"the default page", grid_page(), R"("time_created")"},
        {"one ticked value", grid_page([](auto& c) { c[2].filters = {equal("EventLog")}; }),
         R"("provider_name", "time_created")"},
        // One read per value through the same index.
        {"several ticked values", grid_page([](auto& c) { c[2].filters = {equal("EventLog"), equal("Schannel")}; }),
         R"("provider_name", "time_created")"},
        {"ticked values in two columns",
         grid_page([](auto& c) {
             c[3].filters = {equal("System"), equal("Setup")};
             c[2].filters = {equal("EventLog")};
         }),
         R"("log_name", "provider_name", "time_created")"},
        // Without the time, no column tells the rows apart before the
        // message; the time is left out, or SQLite could group by this index.
        {"the time's sort cleared", grid_page([](auto& c) { c[1].orderBy.reset(); }),
         R"("provider_name", "log_name", "level_display_name", "event_id", "message")", true},
        {"only the provider sorted",
         grid_page([](auto& c) {
             for (std::size_t i : {1, 3, 4, 5, 6}) c[i].orderBy.reset();
         }),
         R"("provider_name", "time_created")", true},
        {"the provider moved first", grid_page([](auto& c) { std::rotate(c.begin(), c.begin() + 2, c.begin() + 3); }),
         R"("provider_name", "time_created" DESC)"},
        // Sorted by the rowid: the fixed columns alone keep each value's rows
        // in rowid order; the schema's time index finds each row's twins.
        {"the rowid sorted", grid_page([](auto& c) { c[0].orderBy = Asc; }), ""},
        {"the rowid sorted, ticked values in two columns",
         grid_page([](auto& c) {
             c[0].orderBy = Desc;
             c[3].filters = {equal("System"), equal("Setup")};
             c[2].filters = {equal("EventLog")};
         }),
         R"("log_name", "provider_name")"},
        // The single rows in the time's order; the groups of several rows at
        // the times the record holds.
        {"the count sorted first", grid_page([](auto& c) { std::rotate(c.begin(), c.begin() + 7, c.end()); }),
         R"("time_created")", true},
        {"a value list", {column("message", "Message", Asc)}, R"("message")"},
        {"a value list under a ticked value",
         {column("log_name", "Log Name", Desc), column("provider_name", "Provider Name", Asc, {equal("EventLog")})},
         R"("provider_name", "log_name")"},
        {"a chart", {column("provider_name", "Provider Name", Asc), column("count(1)", "RowCount", Desc)},
         R"("provider_name")"},
        {"a chart under a ticked value",
         {column("level_display_name", "Event Level", Asc), column("count(1)", "RowCount", Desc),
          column("provider_name", "Provider Name", Asc, {equal("EventLog")})},
         R"("provider_name", "level_display_name")"},
        {"the row count", {column("count(1)", "RowCount", Desc)}, ""},
    };
    Connection db = testing::open_table_in_memory("event_logs");
    const TableFacts facts = read_table_facts(db, "event_logs");
    for (const Case& c : cases) {
        const IndexRequest index = table_query_index({"EVENT_LOGS", c.columns, 25, 0}, "event_logs", facts);
        EXPECT_EQ(index_column_list(requested_index_keys(index)), c.keys) << c.name;
        EXPECT_EQ(index.repeated_events, c.repeated_events) << c.name;
    }
}

}  // namespace
}  // namespace kestrune
