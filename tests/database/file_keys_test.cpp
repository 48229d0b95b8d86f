/*
 * Counts key derivations to show that a file's key is worked out once and then shared by later
 * connections, pools and start-up checks. Tests compare readings of key_derivations() taken before
 * and after a step, so work done by earlier tests does not matter. A file replaced at the same
 * path must cost one new derivation, and a changed stored key must be refused even though the
 * right one was used before. Bare SQLite handles write or read some files, to show that the cached
 * keys match what the passphrase alone gives.
 */
#include "database/spine/file_keys.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "database/spine/connection_setup.hpp"
#include "database/spine/db_path.hpp"
#include "database/spine/pool_registry.hpp"
#include "database/spine/schema.hpp"
#include "database/spine/sqlcipher.hpp"
#include "derivation_counter.hpp"
#include "fakes/quiet_init.hpp"
#include "fakes/storage_sandbox.hpp"

namespace kestrune {
namespace {

namespace fs = std::filesystem;
using testing::key_derivations;
using testing::quiet_init;
using testing::StorageSandbox;

// Returns the Result unopened, so that a test can also examine a refusal.
Result<Connection> quiet_management(std::string_view table) {
    ::testing::internal::CaptureStdout();
    auto connection = open_management_connection(table);
    ::testing::internal::GetCapturedStdout();
    return connection;
}

std::string passphrase_of(StorageSandbox& sandbox) {
    return hex_lower(base64_decode(sandbox.credentials().text("db_encryption.Kestrune").value()).value());
}

// One path for each table descriptor, whether or not the file exists yet.
std::vector<fs::path> table_files() {
    std::vector<fs::path> files;
    for (const auto& table : table_descriptors()) files.push_back(db_path(table.name));
    return files;
}

// A file written with the passphrase the stock way, nothing of ours involved.
void write_with_passphrase(const fs::path& path, const std::string& passphrase, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string script = "PRAGMA key = '" + passphrase + "'; " + sql;
    EXPECT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Failures come back as text beginning with "error: ", so a failed comparison shows the cause. No
// row gives an empty string, the same as an empty value.
std::string first_value(Connection& connection, const char* sql) {
    auto statement = connection.prepare(sql);
    if (!statement) return "error: " + statement.error().message;
    auto row = statement->step();
    if (!row) return "error: " + row.error().message;
    return *row ? statement->column_text(0) : "";
}

TEST(FileKeysTest, EachFileIsDerivedOnceHoweverManyConnectionsOpenIt) {
    StorageSandbox sandbox;
    const int before = key_derivations();
    ASSERT_TRUE(quiet_init());  // a first start: every file is made anew
    EXPECT_EQ(key_derivations() - before, static_cast<int>(table_descriptors().size()));

    const int started = key_derivations();
    auto pool = get_pool("event_logs");  // ten connections opened at once by three workers
    ASSERT_TRUE(pool) << pool.error().message;
    ::testing::internal::CaptureStdout();
    // The threads call open_management_connection directly under one shared capture, because
    // quiet_management would start a capture in each thread and GoogleTest allows only one. The
    // joins come before the capture ends.
    std::vector<std::thread> openers;
    for (int i = 0; i < 4; ++i)
        openers.emplace_back([] { EXPECT_TRUE(open_management_connection("user_preferences")); });
    for (auto& opener : openers) opener.join();
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(quiet_init());  // a later check of the version
    EXPECT_EQ(key_derivations(), started);
}

TEST(FileKeysTest, KeysDerivedAheadServeStartUpAndNewFilesStayStock) {
    StorageSandbox sandbox;
    // This must come first: passphrase_of needs the stored key, and quiet_init must not run before
    // the keys are derived ahead.
    ASSERT_TRUE(quiet_management("db_version"));  // creates the stored key
    const std::string passphrase = passphrase_of(sandbox);
    derive_file_keys(table_files(), passphrase);

    // Read after the derivations above, so the start-up that follows must add none.
    const int ahead = key_derivations();
    ASSERT_TRUE(quiet_init());
    EXPECT_EQ(key_derivations(), ahead);

    // The files the cached keys made open with the passphrase alone.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db_path("service_info").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const std::string script = "PRAGMA key = '" + passphrase + "'; SELECT count(*) FROM service_info;";
    EXPECT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(FileKeysTest, FilesWrittenWithThePassphraseOpenAndAReplacedFileGetsItsOwnKey) {
    StorageSandbox sandbox;
    ASSERT_TRUE(quiet_init());
    const std::string passphrase = passphrase_of(sandbox);
    const fs::path file = db_path("user_preferences");
    {
        // Opens and reads the first file, so its key is already known, and closes this connection
        // before the file is replaced.
        auto connection = quiet_management("user_preferences");
        ASSERT_TRUE(connection);
        EXPECT_EQ(first_value(*connection, "SELECT count(*) FROM user_preferences"), "0");
    }
    // Another file, with another salt, now lies at the same path.
    fs::remove(file);
    write_with_passphrase(file, passphrase, "CREATE TABLE user_preferences (key TEXT PRIMARY KEY, value TEXT);"
                                            "INSERT INTO user_preferences VALUES ('THEME', 'dark');");
    const int before = key_derivations();
    auto connection = quiet_management("user_preferences");
    ASSERT_TRUE(connection) << connection.error().message;
    EXPECT_EQ(first_value(*connection, "SELECT value FROM user_preferences"), "dark");
    // Zero would mean the key of the old salt was reused for the new file, and more than one that
    // the new key was not kept.
    EXPECT_EQ(key_derivations() - before, 1);
}

TEST(FileKeysTest, AStoredKeyThatNoLongerOpensTheFilesFailsAsItAlwaysDid) {
    StorageSandbox sandbox;
    ASSERT_TRUE(quiet_init());
    const std::string right = sandbox.credentials().text("db_encryption.Kestrune").value();
    // Valid base64 of 32 bytes, the right length, so the open can fail only because the key does
    // not fit.
    sandbox.credentials().put_text("db_encryption.Kestrune", base64_encode(Bytes(32, 7)));

    auto refused = quiet_management("user_preferences");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "file is not a database");

    sandbox.credentials().put_text("db_encryption.Kestrune", right);
    // With the right key back the file opens again, so the refused attempt did it no harm.
    EXPECT_TRUE(quiet_management("user_preferences"));
}

}  // namespace
}  // namespace kestrune
