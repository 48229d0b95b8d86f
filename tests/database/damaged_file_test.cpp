// A damaged table file is named with its cause the first time it is met,
// queries on it fail at once with that cause, and the other tables serve on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "database/alerts/alert_query.hpp"
#include "database/spine/pool_registry.hpp"
#include "database/preferences/preferences.hpp"
#include "database/page_query/table_query.hpp"
#include "fakes/quiet_init.hpp"
#include "fakes/storage_sandbox.hpp"
#include "in_memory_table.hpp"

namespace kestrune {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Opening for both reading and writing keeps the rest of the file; out alone would empty it first.
// The size stays the same as long as from + count lies within the file.
void overwrite(const fs::path& file, std::size_t from, std::size_t count) {
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    stream.seekp(static_cast<std::streamoff>(from));
    stream << std::string(count, 'Z');
}

// Our own lines among what was printed; SQLCipher logs its own as well.
std::vector<std::string> our_lines(const std::string& printed) {
    std::vector<std::string> lines;
    std::istringstream stream(printed);
    // A line counts as ours by its opening bracket, as in "[DB-INTERNAL] ...".
    for (std::string line; std::getline(stream, line);)
        if (line.starts_with("[")) lines.push_back(line);
    return lines;
}

TEST(DamagedFileTest, IsNamedOnceFailsAtOnceAndLeavesTheOtherTablesServing) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
        std::string cause;
    };
    // Cutting to 1000 bytes leaves less than the first 4096-byte page, so it fails like an
    // overwritten first page. When only later pages are hit, the start of the file still reads as
    // a database, and the damage shows as a malformed image instead.
    const Case cases[] = {
        {"first page overwritten", [](const fs::path& f) { overwrite(f, 0, 4096); }, "file is not a database"},
        {"later pages overwritten",
         [](const fs::path& f) { overwrite(f, 4096, fs::file_size(f) - 4096); }, "database disk image is malformed"},
        {"cut short", [](const fs::path& f) { fs::resize_file(f, 1000); }, "file is not a database"},
    };
    for (const Case& c : cases) {
        // The pools' standard 30 s: the failure must not wait for it.
        testing::StorageSandbox sandbox;
        ASSERT_TRUE(testing::quiet_init());
        {
            // The inner block gives the connection back before the registry is cleared below.
            auto connection = (*get_pool("event_logs"))->get();
            for (int i = 0; i < 50; ++i) testing::insert_event(connection->get(), {.id = std::to_string(i)});
        }
        ASSERT_TRUE(save_user_preference("THEME", "dark"));
        // Damage must come after the close: pages still in a write-ahead log or in an open
        // connection's cache could hide it, or be written over it.
        testing::clear_pool_registry();  // closes the files, emptying the write-ahead logs
        c.damage(sandbox.database_folder() / "event_logs.db");

        ::testing::internal::CaptureStderr();
        const auto started = std::chrono::steady_clock::now();
        // Three asks through two entry points. run_table_query_blocking() puts "Query failed: "
        // before the cause, run_duplicates_query() hands it back bare.
        const auto rows = run_table_query_blocking({"event_logs", {}, 25, 0});
        const auto alerts = run_duplicates_query();
        const auto again = run_table_query_blocking({"event_logs", {}, 25, 0});
        const auto elapsed = std::chrono::steady_clock::now() - started;
        const std::string printed = ::testing::internal::GetCapturedStderr();

        const std::string text = "Table event_logs cannot be read: " + c.cause;
        ASSERT_FALSE(rows) << c.what;
        EXPECT_EQ(rows.error(), "Query failed: " + text) << c.what;
        EXPECT_EQ(again.error(), "Query failed: " + text) << c.what;
        ASSERT_FALSE(alerts) << c.what;
        EXPECT_EQ(alerts.error().text(), text) << c.what;
        // 20 s for three failed asks together stays below a single 30 s pool wait.
        EXPECT_LT(elapsed, 20s) << c.what;
        // Comparing the whole list proves that the three failures printed one line between them.
        EXPECT_EQ(our_lines(printed), std::vector<std::string>{"[DB-INTERNAL] " + text}) << c.what;

        EXPECT_EQ(load_user_preference("THEME").value_or("?"), "dark") << c.what;
        EXPECT_TRUE(save_user_preference("THEME", "light")) << c.what;
        const auto tasks = run_table_query_blocking({"task_info", {}, 25, 0});
        EXPECT_TRUE(tasks) << c.what << ": " << tasks.error();
    }
}

}  // namespace
}  // namespace kestrune
