/*
 * Drives init_database against a sandboxed folder and credential store and checks what it returns,
 * prints and leaves on disk. The usual path is a first start() that builds the files, execute() to
 * plant rows or spoil the version, a second start(), then query() on the live files and
 * query_file() on the ones set aside. The planted rows tell the outcomes apart: still live means
 * nothing was rebuilt, while gone from the live file and found under the folder that moved_to()
 * reads from the output means a rebuild kept the old files. Faults injected through SQLite's
 * process-wide hooks and limits must be ended before the next start.
 */
#include "database/spine/init_database.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string_view>
#include <set>

#include "database/spine/connection_setup.hpp"
#include "database/spine/db_path.hpp"
#include "database/spine/pool_registry.hpp"
#include "database/spine/schema.hpp"
#include "database/spine/sqlcipher.hpp"
#include "fakes/storage_sandbox.hpp"

namespace kestrune {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::StorageSandbox;

// Runs init_database and returns what it printed.
struct Started {
    Status status;
    std::string printed;
};

// GoogleTest allows one stdout capture at a time, so the capture is ended here before query() or
// execute() begins its own.
Started start() {
    ::testing::internal::CaptureStdout();
    Status status = init_database();
    return {std::move(status), ::testing::internal::GetCapturedStdout()};
}

// Gives the first column of each row as text. A statement that cannot be prepared fails the test
// and yields an empty list; a step that reports an error ends the loop just as the last row does.
std::vector<std::string> column_strings(Connection& connection, std::string_view sql) {
    std::vector<std::string> out;
    auto statement = connection.prepare(sql);
    EXPECT_TRUE(statement) << sql;
    if (!statement) return out;
    while (statement->step().value_or(false)) out.push_back(statement->column_text(0));
    return out;
}

// Opens a connection of its own for each call and closes it on return, so no handle stays on the
// file when a later start moves it. The line that opening prints is captured and dropped.
std::vector<std::string> query(std::string_view table, std::string_view sql) {
    ::testing::internal::CaptureStdout();
    auto connection = open_management_connection(table);
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(connection) << connection.error().message;
    if (!connection) return {};
    return column_strings(*connection, sql);
}

// Rows of a file outside the table folder, opened with the key.
std::vector<std::string> query_file(const fs::path& file, std::string_view sql) {
    auto connection = open_keyed_connection(file);
    EXPECT_TRUE(connection) << file << ": " << connection.error().message;
    if (!connection) return {};
    return column_strings(*connection, sql);
}

// Opening for both reading and writing keeps the existing content; with out alone the stream would
// cut the file to nothing first. Only the bytes from `from` to `from + bytes` change, as long as
// the file reaches that far.
void overwrite(const fs::path& file, std::size_t bytes, std::size_t from = 0) {
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    stream.seekp(static_cast<std::streamoff>(from));
    stream << std::string(bytes, 'Z');
}

// The folder named by the rebuild's line.
fs::path moved_to(const std::string& printed) {
    const std::string lead = "[DB-INTERNAL] Schema version changed: the previous files were moved to ";
    const std::size_t at = printed.find(lead);
    // Without the line the test is marked as failed and the path comes back empty.
    EXPECT_NE(at, std::string::npos) << printed;
    if (at == std::string::npos) return {};
    const std::size_t from = at + lead.size();
    // The path runs from the end of the lead to the next line break, so lines printed after it do
    // not get in.
    return printed.substr(from, printed.find('\n', from) - from);
}

// A failed assertion leaves this helper only, not the test that called it. The text may hold
// several statements, as the case that recreates db_version without its version column does.
void execute(std::string_view table, std::string_view sql) {
    ::testing::internal::CaptureStdout();
    auto connection = open_management_connection(table);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->exec(sql)) << sql;
}

TEST(InitDatabaseTest, FirstStartBuildsEveryTableAndSecondStartOnlyChecks) {
    StorageSandbox sandbox;
    auto first = start();
    ASSERT_TRUE(first.status) << first.status.error().message;
    EXPECT_THAT(first.printed, HasSubstr("Key not found in OS keyring"));
    EXPECT_THAT(first.printed, Not(HasSubstr("previous")));
    // A first start has no old files, so it must not create the folder for them either.
    EXPECT_FALSE(fs::exists(sandbox.database_folder() / "previous"));

    for (const auto& table : table_descriptors()) {
        EXPECT_TRUE(fs::exists(sandbox.database_folder() / (std::string(table.name) + ".db"))) << table.name;
        auto tables = query(table.name, "SELECT name FROM sqlite_master WHERE type = 'table'");
        // Comparing the whole list also shows that no file holds a second table.
        EXPECT_EQ(tables, std::vector<std::string>{std::string(table.name)});
        // The indexes SQLite makes by itself for PRIMARY KEY and UNIQUE have no SQL text, and no
        // descriptor lists them.
        auto indexes = query(table.name, "SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
        // SQLite keeps the statement without its IF NOT EXISTS.
        std::set<std::string> expected;
        // The phrase with its leading space is 14 characters long: "CREATE INDEX IF NOT EXISTS a"
        // becomes "CREATE INDEX a". Each index statement must contain it, because replace throws
        // when find comes back with npos.
        for (std::string index : std::vector<std::string>(table.indexes.begin(), table.indexes.end())) expected.insert(index.replace(index.find(" IF NOT EXISTS"), 14, ""));
        EXPECT_EQ(std::set<std::string>(indexes.begin(), indexes.end()), expected) << table.name;
    }
    EXPECT_EQ(query("db_version", "SELECT version FROM db_version"), std::vector<std::string>{"1.5"});
    // SQLite keeps the text from the table name on as it was written, so the line break and indent
    // between the columns are part of the comparison.
    EXPECT_EQ(query("user_preferences", "SELECT sql FROM sqlite_master WHERE name = 'user_preferences'"),
              std::vector<std::string>{"CREATE TABLE user_preferences (key TEXT PRIMARY KEY,\n    value TEXT)"});

    execute("user_preferences", "INSERT INTO user_preferences VALUES ('THEME', 'dark')");
    auto second = start();
    ASSERT_TRUE(second.status);
    // Compared in full: one line for db_version and no other means that the second start opened no
    // other table this way and rebuilt nothing.
    EXPECT_EQ(second.printed, "[DB-INTERNAL] Opening raw management connection for: db_version\n");
    EXPECT_EQ(query("user_preferences", "SELECT value FROM user_preferences"), std::vector<std::string>{"dark"});
}

TEST(InitDatabaseTest, AnyOtherVersionRebuildsEveryFileAndKeepsTheKey) {
    // "1.5 " differs from the current version by its trailing space alone, so this shows that the
    // comparison is exact and does not trim.
    for (std::string old : {"1.4", "1.5 "}) {
        StorageSandbox sandbox;
        ASSERT_TRUE(start().status);
        // Read before the rebuild and compared after it: the files set aside can be opened later
        // only while the key stays the same.
        auto key = sandbox.credentials().text("db_encryption.Kestrune");
        execute("db_version", "UPDATE db_version SET version = '" + double_single_quotes(old) + "'");
        execute("user_preferences", "INSERT INTO user_preferences VALUES ('THEME', 'dark')");
        execute("event_logs", "INSERT INTO event_logs (event_logs_id) VALUES ('e1')");

        auto again = start();
        ASSERT_TRUE(again.status) << again.status.error().message;
        // The rebuild opens the other tables too and prints a line for each such opening; a start
        // that only checks names db_version alone.
        EXPECT_THAT(again.printed, HasSubstr("for: user_preferences\n")) << old;
        EXPECT_TRUE(query("user_preferences", "SELECT key FROM user_preferences").empty()) << old;
        EXPECT_TRUE(query("event_logs", "SELECT event_logs_id FROM event_logs").empty()) << old;
        EXPECT_EQ(query("db_version", "SELECT version FROM db_version"), std::vector<std::string>{"1.5"});
        EXPECT_EQ(sandbox.credentials().text("db_encryption.Kestrune"), key);
    }
}

TEST(InitDatabaseTest, NoVersionMeansNoTableNoRowOrNotText) {
    // In each arrangement the version file still opens but gives no usable version: the table is
    // gone, it has no row, or its value was set from a number.
    for (std::string arrange : {"DROP TABLE db_version", "DELETE FROM db_version",
                                "UPDATE db_version SET version = 15"}) {
        StorageSandbox sandbox;
        ASSERT_TRUE(start().status);
        execute("db_version", arrange);
        // The C++ literal gives SQLite a backslash and an x, which SQL takes as two plain
        // characters. The row serves as the marker that the rebuild must clear.
        execute("task_info", "INSERT INTO task_info (path) VALUES ('\\x')");
        ASSERT_TRUE(start().status) << arrange;
        EXPECT_TRUE(query("task_info", "SELECT path FROM task_info").empty()) << arrange;
    }
}

TEST(InitDatabaseTest, AVersionThatCannotBeReadRebuildsAndKeepsTheOldFiles) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
    };
    // Each damage touches db_version only, so the other files must come through whole. The last
    // case spares bytes 0 to 4095 and overwrites bytes 4096 to 12287, which lets the file open and
    // makes the later read fail.
    const Case cases[] = {
        {"no version column",
         [](const fs::path&) { execute("db_version", "DROP TABLE db_version; CREATE TABLE db_version (other TEXT)"); }},
        {"damaged version file", [](const fs::path& folder) { overwrite(folder / "db_version.db", 4096); }},
        // The file opens (its first page holds the schema), the table's pages are garbage.
        {"damaged version table",
         [](const fs::path& folder) { overwrite(folder / "db_version.db", 2 * 4096, 4096); }},
    };
    for (const Case& c : cases) {
        StorageSandbox sandbox;
        ASSERT_TRUE(start().status);
        execute("task_info", "INSERT INTO task_info (path) VALUES ('kept')");
        c.damage(sandbox.database_folder());

        auto again = start();
        ASSERT_TRUE(again.status) << c.what << ": " << again.status.error().message;
        // The open parenthesis is where the reason starts; it differs from case to case and is
        // left out of the check.
        EXPECT_THAT(again.printed, HasSubstr("[DB-INTERNAL] The schema version cannot be read (")) << c.what;
        EXPECT_EQ(query("db_version", "SELECT version FROM db_version"), std::vector<std::string>{"1.5"}) << c.what;
        EXPECT_TRUE(query("task_info", "SELECT path FROM task_info").empty()) << c.what;
        const fs::path kept = moved_to(again.printed);
        // Opening the moved file with the key and finding the row shows that it was kept whole,
        // not merely that a file of that name exists.
        EXPECT_EQ(query_file(kept / "task_info.db", "SELECT path FROM task_info"), std::vector<std::string>{"kept"})
            << c.what;
        // A version file that cannot be read is still set aside with the others, unlike the
        // emptied one in the next test.
        EXPECT_TRUE(fs::exists(kept / "db_version.db")) << c.what;
    }
}

TEST(InitDatabaseTest, AnEmptiedOrDeletedVersionFileKeepsThePreviousFiles) {
    // Both ways end with no stored version while the other tables still hold data: first a file of
    // zero bytes, then no file.
    for (const bool emptied : {true, false}) {
        StorageSandbox sandbox;
        ASSERT_TRUE(start().status);
        execute("user_preferences", "INSERT INTO user_preferences VALUES ('THEME', 'dark')");
        execute("event_logs", "INSERT INTO event_logs (event_logs_id) VALUES ('e1')");
        const fs::path version_file = sandbox.database_folder() / "db_version.db";
        if (emptied)
            fs::resize_file(version_file, 0);
        else
            fs::remove(version_file);

        auto again = start();
        ASSERT_TRUE(again.status) << again.status.error().message;
        const fs::path previous = moved_to(again.printed);
        // Each rebuild puts its files in a folder of its own below "previous", so the path printed
        // is one level deeper.
        EXPECT_EQ(previous.parent_path(), sandbox.database_folder() / "previous");
        EXPECT_TRUE(query("user_preferences", "SELECT key FROM user_preferences").empty()) << emptied;
        EXPECT_EQ(query_file(previous / "user_preferences.db", "SELECT value FROM user_preferences"),
                  std::vector<std::string>{"dark"});
        EXPECT_EQ(query_file(previous / "event_logs.db", "SELECT event_logs_id FROM event_logs"),
                  std::vector<std::string>{"e1"});
        // The emptied version file held nothing worth keeping.
        EXPECT_FALSE(fs::exists(previous / "db_version.db")) << emptied;

    }
}

TEST(InitDatabaseTest, EachRebuildKeepsTheFilesItReplacedInAFolderOfItsOwn) {
    // A downgrade followed by an upgrade: two rebuilds in a row.
    StorageSandbox sandbox;
    ASSERT_TRUE(start().status);
    std::vector<fs::path> kept;
    // Each turn plants a row named after the version it is about to set, so the row tells which
    // rebuild moved the file.
    for (const char* version : {"garbage", "1.6"}) {
        execute("event_logs", fmt::format("INSERT INTO event_logs (event_logs_id) VALUES ('before {}')", version));
        execute("db_version", fmt::format("UPDATE db_version SET version = '{}'", version));
        auto rebuilt = start();
        ASSERT_TRUE(rebuilt.status) << version << ": " << rebuilt.status.error().message;
        kept.push_back(moved_to(rebuilt.printed));
        EXPECT_EQ(kept.back().parent_path(), sandbox.database_folder() / "previous") << version;
    }
    // Must hold before the folders are read: with a shared one, the second rebuild would have put
    // its files over those of the first.
    ASSERT_NE(kept[0], kept[1]);
    // Each folder has exactly one row, because the first rebuild left event_logs empty before the
    // second row was planted.
    EXPECT_EQ(query_file(kept[0] / "event_logs.db", "SELECT event_logs_id FROM event_logs"),
              std::vector<std::string>{"before garbage"});
    EXPECT_EQ(query_file(kept[1] / "event_logs.db", "SELECT event_logs_id FROM event_logs"),
              std::vector<std::string>{"before 1.6"});
    // The version is the one set just before this rebuild, so the folder shows the files as they
    // stood at that moment.
    EXPECT_EQ(query_file(kept[1] / "db_version.db", "SELECT version FROM db_version"),
              std::vector<std::string>{"1.6"});
}

TEST(InitDatabaseTest, VersionRowIsWrittenOnlyAfterEveryTableWasRebuilt) {
    StorageSandbox sandbox;
    ASSERT_TRUE(start().status);
    execute("db_version", "UPDATE db_version SET version = '1.4'");
    execute("task_info", "INSERT INTO task_info (path) VALUES ('old')");
    // A folder in place of event_logs.db cannot be deleted as a file.
    fs::path blocker = sandbox.database_folder() / "event_logs.db";
    fs::remove(blocker);
    // The inner folder keeps the blocker from being empty, so a removal that accepts empty folders
    // fails on it as well.
    fs::create_directories(blocker / "held");

    auto failed = start();
    ASSERT_FALSE(failed.status);
    EXPECT_THAT(failed.status.error().message, HasSubstr("os error"));
    // The query works and finds no row: the table is there, but the missing version marks the
    // rebuild as unfinished, and that is what makes the next start take it up again.
    EXPECT_TRUE(query("db_version", "SELECT version FROM db_version").empty());
    // The old task_info file had already been moved when event_logs stopped the rebuild.
    const fs::path kept = moved_to(failed.printed) / "task_info.db";
    EXPECT_EQ(query_file(kept, "SELECT path FROM task_info"), std::vector<std::string>{"old"});

    // The next start finishes the rebuild and leaves the kept files alone:
    // what the unfinished one made is not moved over them. It says where
    // they are, as the rebuild did: it starts empty.
    fs::remove_all(blocker);
    auto finished = start();
    ASSERT_TRUE(finished.status);
    // The path is the folder of the first attempt, as `kept` is a file directly inside it.
    EXPECT_EQ(moved_to(finished.printed), kept.parent_path());
    EXPECT_THAT(start().printed, Not(HasSubstr("Schema version changed"))) << "a finished rebuild says nothing more";
    EXPECT_TRUE(query("task_info", "SELECT path FROM task_info").empty());
    EXPECT_EQ(query("db_version", "SELECT version FROM db_version"), std::vector<std::string>{"1.5"});
    EXPECT_EQ(query_file(kept, "SELECT path FROM task_info"), std::vector<std::string>{"old"});
    // Two levels above the kept file is "previous". One entry there means that the second attempt
    // made no folder of its own.
    EXPECT_EQ(std::distance(fs::directory_iterator(kept.parent_path().parent_path()), fs::directory_iterator()), 1);
}

TEST(InitDatabaseTest, DroppedPoolsAreReported) {
    StorageSandbox sandbox;
    ASSERT_TRUE(start().status);
    ASSERT_TRUE(get_pool("process_info"));
    // Asks for the same table with other capitals, so that a pool requested under either spelling
    // has to be gone after the rebuild.
    ASSERT_TRUE(get_pool("Process_Info"));
    execute("db_version", "DELETE FROM db_version");
    auto again = start();
    ASSERT_TRUE(again.status) << again.status.error().message;
    EXPECT_THAT(again.printed, HasSubstr("[POOL-CLOSE] Dropped pool for: process_info (Final Peak: 5)\n"));
    // A pool left in the registry would still refer to the file that was replaced.
    EXPECT_TRUE(POOL_REGISTRY().entries.empty());
}

TEST(InitDatabaseTest, StartUpFailuresDeleteNothing) {
    struct Case {
        const char* label;
        std::function<void(StorageSandbox&)> arrange;
        std::string expected;
    };
    // The first value is no base64 at all and fails while being decoded. The second decodes to 32
    // bytes, so it fails only when it is tried on the files.
    std::vector<Case> cases = {
        {"bad stored key",
         [](StorageSandbox& s) { s.credentials().put_text("db_encryption.Kestrune", "%%%%"); },
         "decoding stored key: "},
        {"another key",
         [](StorageSandbox& s) { s.credentials().put_text("db_encryption.Kestrune", base64_encode(Bytes(32, 7))); },
         "the database key does not open the database files: file is not a database"},
    };
    for (const auto& c : cases) {
        StorageSandbox sandbox;
        ASSERT_TRUE(start().status);
        execute("task_info", "INSERT INTO task_info (path) VALUES ('kept')");
        // The stored key is replaced after the first start, when the files are already encrypted
        // with the right one.
        c.arrange(sandbox);
        auto failed = start();
        ASSERT_FALSE(failed.status) << c.label;
        EXPECT_THAT(failed.status.error().message, HasSubstr(c.expected)) << c.label;
        for (const auto& table : table_descriptors())
            EXPECT_TRUE(fs::exists(sandbox.database_folder() / (std::string(table.name) + ".db"))) << c.label;
    }
}

// Small allocations a connection keeps in its own lookaside memory pass by
// the heap limit that the memory fault below sets: off, as in Debian's build
// of the engine, for every test here (set before the engine starts).
const int kNoLookaside = sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);

// Runs `fault` on the version file's connection when its version statement
// is prepared, after the file opened: through an authorizer that every new
// connection to the file is given while this lives.
class FaultAtVersionRead {
public:
    // The fault is set before the hook is registered, so a connection that gets the authorizer
    // also finds something to run. Hook and fault are shared by the whole process, which leaves
    // room for one such object at a time.
    explicit FaultAtVersionRead(void (*fault)(sqlite3*)) {
        armed = fault;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&on_open));
    }
    // Connections opened meanwhile keep their authorizer; clearing `armed` turns it into a check
    // that does nothing.
    ~FaultAtVersionRead() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&on_open));
        armed = nullptr;
    }

private:
    // SQLite calls this for each connection it opens, with the arguments given here in spite of
    // the cast at registration. The file name picks out the version file, and other connections
    // are left as they are.
    static int on_open(sqlite3* db, char**, const sqlite3_api_routines*) {
        const char* file = sqlite3_db_filename(db, "main");
        if (file != nullptr && std::string_view(file).ends_with("db_version.db"))
            sqlite3_set_authorizer(db, &on_authorize, db);
        return SQLITE_OK;
    }
    // SQLite asks this while it compiles a statement, once a column is to be read, and that places
    // the fault after the opening and before the first step. Permission is granted in any case, so
    // a failure comes from the fault and not from a refusal.
    static int on_authorize(void* db, int action, const char* table, const char* column, const char*, const char*) {
        if (action == SQLITE_READ && armed && table && column && std::string_view(table) == "db_version" &&
            std::string_view(column) == "version")
            armed(static_cast<sqlite3*>(db));
        return SQLITE_OK;
    }
    static inline void (*armed)(sqlite3*) = nullptr;
};

// A failure that may pass says nothing about the stored version: start-up
// stops with it and moves nothing, and the next start finds everything.
TEST(InitDatabaseTest, AFailureThatMayPassStopsStartUpAndMovesNothing) {
    PoolTiming short_busy;
    // The locked case has to wait out this time before it fails, so a short one keeps the test
    // quick.
    short_busy.busy_timeout = std::chrono::milliseconds(200);
    struct Case {
        const char* label;
        // Sets the fault up; what it returns ends it.
        std::function<std::function<void()>(StorageSandbox&)> arrange;
        std::string expected;
    };
    const Case cases[] = {
        {"out of memory while the version is read",
         [](StorageSandbox&) -> std::function<void()> {
             // A negative argument only reads the limit. It has to be saved because setting the
             // hard limit lowers the soft one along with it.
             const sqlite3_int64 soft_limit = sqlite3_soft_heap_limit64(-1);
             // With a limit of one byte, the next allocation SQLite asks for fails.
             auto fault = std::make_shared<FaultAtVersionRead>([](sqlite3*) { sqlite3_hard_heap_limit64(1); });
             return [fault, soft_limit]() mutable {
                 // The hook goes first, so that no further opening can set the limit again.
                 fault.reset();
                 sqlite3_hard_heap_limit64(0);
                 // Comes after the hard limit is lifted: while that one stands, SQLite cuts any
                 // higher soft limit down to it.
                 sqlite3_soft_heap_limit64(soft_limit);
             };
         },
         "the schema version cannot be read: out of memory"},
        {"version file locked by another connection",
         [](StorageSandbox& sandbox) -> std::function<void()> {
             auto holder = Connection::open(sandbox.database_folder() / "db_version.db", kDatabaseOpenFlags);
             EXPECT_TRUE(holder && holder->exec("PRAGMA locking_mode = EXCLUSIVE"));
             EXPECT_TRUE(apply_connection_setup(*holder));  // its first read takes the lock for good
             // std::function needs a target that can be copied, so the connection is held through
             // a shared pointer. Resetting it closes the connection and gives up the lock.
             auto held = std::make_shared<Connection>(std::move(*holder));
             return [held]() mutable { held.reset(); };
         },
         "database is locked"},
    };
    for (const Case& c : cases) {
        StorageSandbox sandbox(short_busy);
        ASSERT_TRUE(start().status);
        execute("task_info", "INSERT INTO task_info (path) VALUES ('kept')");
        std::function<void()> end_fault = c.arrange(sandbox);
        auto failed = start();
        // Ended before the first assertion, because a failed ASSERT returns at once and would
        // leave the fault in force for the tests that follow.
        end_fault();
        ASSERT_FALSE(failed.status) << c.label;
        // The whole text is compared, so the cause SQLite gave must reach the caller.
        EXPECT_EQ(failed.status.error().text(), c.expected) << c.label;
        EXPECT_THAT(failed.printed, Not(HasSubstr("moved"))) << c.label;
        EXPECT_FALSE(fs::exists(sandbox.database_folder() / "previous")) << c.label;

        auto again = start();
        ASSERT_TRUE(again.status) << c.label << ": " << again.status.error().text();
        // The same single line as on any ordinary second start: the failed one left nothing to
        // repair or to report.
        EXPECT_EQ(again.printed, "[DB-INTERNAL] Opening raw management connection for: db_version\n") << c.label;
        EXPECT_EQ(query("task_info", "SELECT path FROM task_info"), std::vector<std::string>{"kept"}) << c.label;
    }
}

TEST(InitDatabaseTest, UncreatableFolderFails) {
    StorageSandbox sandbox;
    std::ofstream(sandbox.root() / "plain-file") << "x";
    // The application data folder now points at a plain file, so no folder can be created below
    // it.
    testing::ScopedEnv app_data("LOCALAPPDATA", (sandbox.root() / "plain-file").string());
    auto failed = start();
    ASSERT_FALSE(failed.status);
    EXPECT_THAT(failed.status.error().message, HasSubstr("os error"));
    // No key was stored, so a start that cannot create its folder stops before it writes to the
    // credential store.
    EXPECT_EQ(sandbox.credentials().size(), 0u);
}

TEST(InitDatabaseTest, ColumnTextAndQuoting) {
    // Blanks and semicolons around the column text are dropped, and the statement ends with
    // exactly one semicolon; the line break inside stays.
    EXPECT_EQ(create_table_statement("t", "  a TEXT,\n    b TEXT;; "), "CREATE TABLE IF NOT EXISTS t (a TEXT,\n    b TEXT);");
    EXPECT_EQ(create_table_statement("t", ";a TEXT"), "CREATE TABLE IF NOT EXISTS t (a TEXT);");
    // Text that is already a CREATE TABLE statement, in any capitals, is used as it stands: the
    // name "t" is ignored and only the ending is tidied.
    EXPECT_EQ(create_table_statement("t", " Create Table x (a);;"), "Create Table x (a);");
    EXPECT_EQ(double_single_quotes("it's 'x'"), "it''s ''x''");
    EXPECT_EQ(double_single_quotes("plain"), "plain");
}

}  // namespace
}  // namespace kestrune
