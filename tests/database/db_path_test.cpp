/*
 * Checks where a table's file is placed and that its folder and files are kept to the current
 * user. The first tests steer db_path() by setting LOCALAPPDATA and TMPDIR, and create_db_folder()
 * then has to build the temporary folder or refuse the one it finds. The later tests run
 * init_database() and the preferences functions in a StorageSandbox and look at file modes and
 * errors. They clear the pool registry between steps so that the next call opens the files anew.
 */
#include "database/spine/db_path.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/spine/connection_setup.hpp"
#include "database/spine/init_database.hpp"
#include "database/preferences/preferences.hpp"
#include "fakes/storage_sandbox.hpp"

namespace kestrune {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::ScopedEnv;
using testing::StorageSandbox;
using testing::TempDir;

TEST(DbPathTest, LocalAppDataGivesProgramsKestrune) {
    ScopedEnv app_data("LOCALAPPDATA", "/home/someone/AppData/Local");
    // The table name is lower-cased for the file: "Event_Logs" gives event_logs.db.
    EXPECT_EQ(db_path("Event_Logs"), fs::path("/home/someone/AppData/Local/Programs/Kestrune/event_logs.db"));
}

TEST(DbPathTest, WithoutLocalAppDataFilesGoToAPrivateTemporaryFolder) {
    TempDir temp;
    ScopedEnv tmpdir("TMPDIR", temp.path().string());
    fs::path expected = temp.path() / ("kestrune-" + std::to_string(::getuid())) / "Kestrune" / "user_preferences.db";
    // An unset variable and one with the byte 0xFF, which no valid UTF-8 contains, take the same
    // fallback.
    for (std::optional<std::string> value : {std::optional<std::string>(), std::optional<std::string>("bad\xff")}) {
        ScopedEnv app_data("LOCALAPPDATA", value);
        EXPECT_EQ(db_path("user_preferences"), expected);
    }
    ScopedEnv app_data("LOCALAPPDATA", std::nullopt);
    ASSERT_TRUE(create_db_folder(expected));
    struct stat info {};
    ASSERT_EQ(::stat(expected.parent_path().parent_path().c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions. The two parent
    // steps above lead from the file past Kestrune to the per-user folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::is_directory(expected.parent_path()));
}

TEST(DbPathTest, AForeignOrOpenTemporaryFolderIsRefused) {
    TempDir temp;
    ScopedEnv tmpdir("TMPDIR", temp.path().string());
    ScopedEnv app_data("LOCALAPPDATA", std::nullopt);
    fs::path root = temp.path() / ("kestrune-" + std::to_string(::getuid()));
    ASSERT_EQ(::mkdir(root.c_str(), 0777), 0);
    // mkdir's mode is reduced by the umask, for example to 0755 with 022, so chmod is needed to
    // open the folder to everyone.
    ASSERT_EQ(::chmod(root.c_str(), 0777), 0);
    auto refused = create_db_folder(db_path("event_logs"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, root.string() + " is not a private folder of this user");
    EXPECT_FALSE(fs::exists(root / "Kestrune"));

    fs::remove(root);
    // A link in the folder's place is refused as well, though it leads to an existing folder.
    fs::create_directory_symlink(temp.path(), root);
    EXPECT_FALSE(create_db_folder(db_path("event_logs")));
}

TEST(DbPathTest, TheDataFolderAndEveryFileInItArePrivate) {
    StorageSandbox sandbox;
    const fs::path folder = sandbox.database_folder();
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(init_database());
    // As an older build left them: open to everyone.
    fs::permissions(folder, fs::perms(0755));
    fs::permissions(folder / "task_info.db", fs::perms(0644));
    testing::clear_pool_registry();
    ASSERT_TRUE(init_database());
    ASSERT_TRUE(save_user_preference("THEME", "dark"));  // with its pool open, -wal and -shm exist
    ASSERT_TRUE(get_pool("task_info"));
    ASSERT_TRUE(get_pool("event_logs"));
    ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(fs::status(folder).permissions(), fs::perms(0700));
    EXPECT_TRUE(fs::exists(folder / "user_preferences.db-wal"));
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        ++files;
        EXPECT_EQ(entry.status().permissions(), entry.is_directory() ? fs::perms(0700) : fs::perms(0600))
            << entry.path();
    }
    // Guards against a loop that met too few entries to prove anything.
    EXPECT_GE(files, 9u);
}

// Root ignores file modes, so the file is made immutable instead.
bool make_read_only(const fs::path& file, bool read_only) {
    if (::geteuid() != 0) return ::chmod(file.c_str(), read_only ? 0444 : 0644) == 0;
    int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    // The current flags are read first so that only the immutable bit changes; if that read fails
    // nothing is set, as flags would still be 0 and wipe the others.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = read_only ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

// Makes the file writable again however the test ends.
struct ReadOnlyFile {
    explicit ReadOnlyFile(fs::path file) : path(std::move(file)), done(make_read_only(path, true)) {}
    ~ReadOnlyFile() {
        if (done) make_read_only(path, false);
    }
    // Has to stay declared before done: members are initialised in this order, and done is
    // computed from path.
    fs::path path;
    bool done;
};

TEST(DbPathTest, ReadOnlyFilesFailWithTheSystemsTextAndLoseNothing) {
    StorageSandbox sandbox;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(init_database());
    ASSERT_TRUE(save_user_preference("THEME", "dark"));
    ::testing::internal::GetCapturedStdout();
    testing::clear_pool_registry();
    fs::path preferences = sandbox.database_folder() / "user_preferences.db";
    // Declared after the sandbox, so its destructor runs first and the file is writable again
    // before the sandbox ends.
    ReadOnlyFile read_only(preferences);
    // Setting the immutable flag needs a file system that supports it and the matching capability,
    // which root in a container may lack.
    if (!read_only.done) GTEST_SKIP() << "cannot make a file read-only here";

    ::testing::internal::CaptureStdout();
    auto saved = save_user_preference("THEME", "light");
    auto loaded = load_user_preference("THEME");
    ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "Failed to upsert row into 'user_preferences'");
    // The outer message names the failed step; SQLite's own text is in the cause.
    EXPECT_THAT(saved.error().cause->message, HasSubstr("readonly"));
    EXPECT_EQ(loaded.value_or("?"), "dark");

    // A version change cannot delete a read-only file: start-up fails.
    {
        ::testing::internal::CaptureStdout();
        auto connection = open_management_connection("db_version");
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(connection && connection->exec("UPDATE db_version SET version = '1.4'"));
    }
    testing::clear_pool_registry();
    ::testing::internal::CaptureStdout();
    auto failed = init_database();
    ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(failed);
    EXPECT_THAT(failed.error().message, HasSubstr("(os error "));
}

}  // namespace
}  // namespace kestrune
