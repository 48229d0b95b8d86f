/*
 * Checks the table files on disk from the outside: encrypted, yet readable by a bare SQLCipher
 * handle or the sqlcipher shell that has only the hex passphrase. Each test creates a
 * StorageSandbox first and then runs quiet_init, which leaves the files and the stored key that
 * passphrase_of and quiet_management rely on. Reads that must prove the format go around the
 * program's own connection code, while inserts and updates go through it. The last two tests turn
 * to behaviour: how a quoted unknown name is treated, and whether old rows return through a
 * leftover log.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "database/spine/connection_setup.hpp"
#include "database/spine/db_path.hpp"
#include "database/spine/sqlcipher.hpp"
#include "fakes/quiet_init.hpp"
#include "fakes/storage_sandbox.hpp"

namespace kestrune {
namespace {

namespace fs = std::filesystem;
using testing::StorageSandbox;
using testing::quiet_init;

// Hides what opening prints, so the test output stays readable. GoogleTest allows one stdout
// capture at a time, so this must not be called while another capture is active.
Connection quiet_management(std::string_view table) {
    ::testing::internal::CaptureStdout();
    auto connection = open_management_connection(table);
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(connection) << connection.error().message;
    return std::move(*connection);
}

// The credential store holds the key as base64 of raw bytes; the passphrase is those bytes in
// lower-case hex. The key must already be stored, so call this after quiet_init.
std::string passphrase_of(StorageSandbox& sandbox) {
    return hex_lower(base64_decode(sandbox.credentials().text("db_encryption.Kestrune").value()).value());
}

std::string first_bytes(const fs::path& path, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    // A file shorter than count gives a shorter string instead of one padded with NUL bytes.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Reads with nothing of ours: a bare handle and the stock key pragma, so
// the file is proven to be plain SQLCipher 4 with its default settings.
std::string read_with_stock_defaults(const fs::path& path, const std::string& passphrase, std::string_view sql) {
    sqlite3* db = nullptr;
    // SQLite takes file names in UTF-8 on every platform, and u8string gives that whatever the
    // native path encoding is.
    const std::u8string name = path.u8string();
    EXPECT_EQ(sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    std::string script = "PRAGMA key = '" + passphrase + "';";
    EXPECT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    // Each row is closed with a bar, so a single row holding 4096 comes back as "4096|" and no
    // rows as an empty string.
    std::string out;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, std::string(sql).c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) out += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)) + std::string("|");
    } else {
        // The message belongs to the handle's latest call, so it is copied before finalize and
        // close.
        out = std::string("error: ") + sqlite3_errmsg(db);
    }
    // Finalizing the null statement of a failed prepare does nothing. A live one has to go before
    // the close, which otherwise refuses with SQLITE_BUSY.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

TEST(FileFormatTest, FilesAreEncryptedAndOpenWithStockDefaultsAndThePassphrase) {
    StorageSandbox sandbox;
    ASSERT_TRUE(quiet_init());
    {
        Connection connection = quiet_management("user_preferences");
        ASSERT_TRUE(connection.exec("INSERT INTO user_preferences VALUES ('THEME', 'dark')"));
    }
    fs::path file = sandbox.database_folder() / "user_preferences.db";
    // A plain SQLite file starts with these 16 bytes, the last a NUL, hence the explicit length;
    // SQLCipher keeps its salt there. An empty file would pass this line as well, but not the
    // reads below.
    EXPECT_NE(first_bytes(file, 16), std::string("SQLite format 3\0", 16));
    std::string passphrase = passphrase_of(sandbox);
    // 32 key bytes at two hex digits each.
    EXPECT_EQ(passphrase.size(), 64u);
    EXPECT_EQ(read_with_stock_defaults(file, passphrase, "SELECT key || '=' || value FROM user_preferences"),
              "THEME=dark|");
    EXPECT_EQ(read_with_stock_defaults(file, passphrase, "PRAGMA cipher_page_size"), "4096|");
    EXPECT_EQ(read_with_stock_defaults(file, passphrase, "PRAGMA kdf_iter"), "256000|");
    EXPECT_THAT(read_with_stock_defaults(file, std::string(64, '0'), "SELECT count(*) FROM sqlite_master"),
                ::testing::StartsWith("error: file is not a database"));
}

TEST(FileFormatTest, TheSqlcipherShellReadsTheFile) {
#ifdef _WIN32
    GTEST_SKIP() << "the sqlcipher shell is a tool of the build machine";
#else
    if (std::system("command -v sqlcipher >/dev/null 2>&1") != 0) GTEST_SKIP() << "no sqlcipher shell";
    StorageSandbox sandbox;
    ASSERT_TRUE(quiet_init());
    fs::path file = sandbox.database_folder() / "db_version.db";
    fs::path script = sandbox.root() / "read.sql";
    // The temporary stream is destroyed at the end of this statement, so the script is flushed and
    // closed before the shell reads it.
    std::ofstream(script) << "PRAGMA key = '" << passphrase_of(sandbox) << "';\nSELECT version FROM db_version;\n";
    std::string command = "sqlcipher " + file.string() + " < " + script.string() + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    ::pclose(pipe);
    EXPECT_THAT(output, ::testing::HasSubstr("1.5\n"));
#endif
}

TEST(FileFormatTest, DoubleQuotedStringLiteralsAreOff) {
    StorageSandbox sandbox;
    ASSERT_TRUE(quiet_init());
    Connection connection = quiet_management("user_preferences");
    // With the legacy setting on, SQLite would take an unknown double-quoted name as a string and
    // prepare this without complaint. The error comes from prepare, so the table need not hold a
    // row.
    auto statement = connection.prepare("SELECT \"not a column\" FROM user_preferences");
    ASSERT_FALSE(statement);
    EXPECT_THAT(statement.error().message, ::testing::StartsWith("no such column: "));
}

// A rebuild removes only the .db file and leaves an old write-ahead log
// beside the new file. The new file is created empty first, and SQLite
// discards a log found beside an empty file, so the old rows stay gone.
TEST(FileFormatTest, OldWriteAheadLogDoesNotComeBackAfterARebuild) {
#ifdef _WIN32
    GTEST_SKIP() << "the crash is staged by replacing files that the pools hold open, which Windows refuses";
#endif
    StorageSandbox sandbox;
    ASSERT_TRUE(quiet_init());
    fs::path folder = sandbox.database_folder();
    fs::path saved = sandbox.root() / "crash";
    fs::create_directories(saved);
    {
        Connection connection = quiet_management("user_preferences");
        // With automatic checkpoints off, the row stays in the log. The copies are made while the
        // connection is open, because the last one to close would checkpoint the log and delete
        // it.
        ASSERT_TRUE(connection.exec("PRAGMA wal_autocheckpoint = 0; INSERT INTO user_preferences VALUES ('OLD', 'row')"));
        // The state a crash would leave: rows only in the log.
        for (const char* suffix : {".db", ".db-wal", ".db-shm"})
            fs::copy_file(folder / (std::string("user_preferences") + suffix), saved / suffix);
    }
    // Runs after the connection above has closed, so whatever its close did to the files is
    // overwritten with the crash state.
    for (const char* suffix : {".db", ".db-wal", ".db-shm"})
        fs::copy_file(saved / suffix, folder / (std::string("user_preferences") + suffix),
                      fs::copy_options::overwrite_existing);
    {
        // The saved state really holds the row, in the log only.
        fs::path probe = sandbox.root() / "probe";
        fs::create_directories(probe);
        // The three copies need the same base name, as SQLite finds the log by adding -wal to the
        // database's name. Opening a copy also keeps recovery from altering the staged files.
        for (const char* suffix : {".db", ".db-wal", ".db-shm"})
            fs::copy_file(saved / suffix, probe / (std::string("p") + suffix));
        auto connection = open_keyed_connection(probe / "p.db");
        ASSERT_TRUE(connection);
        auto rows = connection->prepare("SELECT count(*) FROM user_preferences");
        ASSERT_TRUE(rows && rows->step().value_or(false));
        EXPECT_EQ(rows->column_int64(0), 1);
    }
    {
        Connection connection = quiet_management("db_version");
        // A stored version other than the current 1.5 makes the next quiet_init rebuild the files.
        ASSERT_TRUE(connection.exec("UPDATE db_version SET version = '1.4'"));
    }

    ASSERT_TRUE(quiet_init());
    Connection connection = quiet_management("user_preferences");
    auto rows = connection.prepare("SELECT count(*) FROM user_preferences");
    ASSERT_TRUE(rows && rows->step().value_or(false));
    EXPECT_EQ(rows->column_int64(0), 0);
    // A sound file gives the single row "ok". Old log pages mixed into the new file could damage
    // it even where the count above is 0.
    auto check = connection.prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check && check->step().value_or(false));
    EXPECT_EQ(check->column_text(0), "ok");
}

}  // namespace
}  // namespace kestrune
