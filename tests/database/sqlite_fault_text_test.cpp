/*
 * Checks the plain wording given to SQLite failures, first by passing result codes straight to
 * plain_fault_text, then by making an in-memory database run out of pages. The second test shows
 * that the same words come back from both a prepared statement's step and a connection's exec.
 */
#include "database/spine/sqlite_fault_text.hpp"

#include <cerrno>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "database/spine/connection.hpp"
#include "database/spine/sqlcipher.hpp"

namespace kestrune {
namespace {

// The system's own codes for a full disk and a failed write.
#ifdef _WIN32
constexpr int no_space = 112;   // ERROR_DISK_FULL
constexpr int over_quota = 39;  // ERROR_HANDLE_DISK_FULL
constexpr int io_failure = 1117;  // ERROR_IO_DEVICE
#else
constexpr int no_space = ENOSPC;
// A user's quota can run out while the disk still has room; both are reported as a full disk.
constexpr int over_quota = EDQUOT;
constexpr int io_failure = EIO;
#endif

TEST(SqliteFaultText, NamesTheFaultsAPersonCanDoSomethingAbout) {
    struct Case {
        int code;
        // Matters for the I/O codes: SQLITE_IOERR_WRITE is listed twice, and only this value tells
        // a full disk from a failing one.
        int system_error;
        std::optional<std::string_view> text;
    };
    for (const Case& c : std::initializer_list<Case>{
             {SQLITE_FULL, 0, "the disk is full"},
             {SQLITE_IOERR_WRITE, no_space, "the disk is full"},  // a file grown by fallocate or a size hint
             {SQLITE_IOERR_FSYNC, over_quota, "the disk is full"},
             {SQLITE_IOERR_WRITE, io_failure, std::nullopt},           // SQLite's "disk I/O error" stands
             {SQLITE_BUSY, 0, "database is locked"},
             {SQLITE_BUSY_SNAPSHOT, 0, "database is locked"},
             {SQLITE_LOCKED, 0, "database is locked"},
             {SQLITE_CORRUPT, 0, std::nullopt},
             {SQLITE_NOTADB, 0, std::nullopt},
         }) {
        EXPECT_EQ(plain_fault_text(c.code, c.system_error), c.text) << c.code << " " << c.system_error;
    }
}

TEST(SqliteFaultText, AStatementThatFindsNoRoomFailsWithThePlainText) {
    auto connection = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(connection);
    // The limit is set after the table exists. With pages of 4,096 bytes, three of them hold
    // 12,288 bytes, far short of the 100,000-byte blob.
    ASSERT_TRUE(connection->exec("CREATE TABLE t(x); PRAGMA max_page_count = 3"));
    auto insert = connection->prepare("INSERT INTO t VALUES (zeroblob(100000))");
    ASSERT_TRUE(insert);
    auto done = insert->step();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().text(), "the disk is full");
    EXPECT_EQ(connection->exec("INSERT INTO t VALUES (zeroblob(100000))").error().text(), "the disk is full");
}

}  // namespace
}  // namespace kestrune
