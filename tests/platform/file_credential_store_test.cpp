/*
 * Checks the credential store that keeps each entry as a file: where its folder lies, how names
 * become file names, what a write leaves on disk and how failures are reported. The last two tests
 * use the system's own backend and random source instead of a store built by hand. Folders are
 * temporary, and environment changes are undone when each scope ends.
 */
#include "platform/host/file_credential_store.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "database/spine/credentials.hpp"
#include "fakes/scoped_env.hpp"
#include "fakes/temp_dir.hpp"
#include "platform/random_source.hpp"

namespace kestrune::platform {
namespace {

namespace fs = std::filesystem;
using kestrune::testing::ScopedEnv;
using kestrune::testing::TempDir;

unsigned mode_of(const fs::path& path) {
    // Zeroed first, so a failed stat yields mode 0 and the comparison fails instead of reading
    // garbage.
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(FileCredentialStoreTest, FolderComesFromTheEnvironment) {
    {
        ScopedEnv dir("KESTRUNE_CREDENTIAL_DIR", "/somewhere/creds");
        EXPECT_EQ(default_credential_folder(), fs::path("/somewhere/creds"));
    }
    // Stays unset to the end of the test, since this variable wins over the two tried below.
    ScopedEnv dir("KESTRUNE_CREDENTIAL_DIR", std::nullopt);
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/data");
        EXPECT_EQ(default_credential_folder(), fs::path("/data/Kestrune/credentials"));
    }
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(default_credential_folder(), fs::path("/home/someone/.local/share/Kestrune/credentials"));
}

TEST(FileCredentialStoreTest, NamesCannotLeaveTheFolder) {
    EXPECT_EQ(credential_file_name(u"db_encryption.Kestrune"), "db_encryption.Kestrune");
    // Only a leading dot is escaped, so the second one stays; with the slash escaped as well, the
    // result is a single plain file name.
    EXPECT_EQ(credential_file_name(u"../x"), "%2E.%2Fx");
    EXPECT_EQ(credential_file_name(u".hidden"), "%2Ehidden");
    // Characters outside ASCII are escaped per UTF-8 byte, so one é gives two escapes.
    EXPECT_EQ(credential_file_name(u"a b/\u00e9"), "a%20b%2F%C3%A9");
}

TEST(FileCredentialStoreTest, WritesPrivateFilesAtomicallyAndReadsThemBack) {
    TempDir temp;
    fs::path folder = temp.path() / "nested" / "credentials";
    FileCredentialStore store(folder);
    EXPECT_EQ(store.read(u"device_id.Kestrune").status, CredentialReadStatus::NotFound);

    CredentialRecord record{u"device_id.Kestrune", u"device_id", u"comment", {'a', 0, 'b', 0}};
    ASSERT_TRUE(store.write(record).ok);
    // Shorter than the first blob, so leftover bytes of the four written before would show up in
    // the read.
    record.blob = {'c', 0};
    ASSERT_TRUE(store.write(record).ok);

    auto read = store.read(u"device_id.Kestrune");
    EXPECT_EQ(read.status, CredentialReadStatus::Found);
    EXPECT_EQ(read.blob, (std::vector<std::uint8_t>{'c', 0}));
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(mode_of(folder / "device_id.Kestrune"), 0600u);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 1);  // no temporary file left behind
}

TEST(FileCredentialStoreTest, FailuresCarryTheSystemsCodeAndText) {
    TempDir temp;
    // A regular file stands where the store needs a parent folder, so creating the folder must
    // fail.
    std::ofstream(temp.path() / "file") << "x";
    FileCredentialStore store(temp.path() / "file" / "credentials");
    auto written = store.write(CredentialRecord{u"a.b", u"a", u"", {1, 0}});
    EXPECT_FALSE(written.ok);
    EXPECT_NE(written.error_code, 0u);
    EXPECT_FALSE(written.error_text.empty());
    auto read = store.read(u"a.b");
    EXPECT_EQ(read.status, CredentialReadStatus::Failed);  // ENOTDIR, not a missing entry
}

TEST(FileCredentialStoreTest, TheDatabaseKeyGoesThroughTheSystemBackend) {
    TempDir temp;
    ScopedEnv dir("KESTRUNE_CREDENTIAL_DIR", temp.path().string());
    // With no backend or source set, the key ends up as a file in the folder named by the
    // variable, which the size check below relies on.
    set_credential_backend(nullptr);
    set_random_source(nullptr);
    ::testing::internal::CaptureStdout();
    auto key = get_or_create_key("Kestrune", "db_encryption", 32);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32u);
    // Padded base64 of 32 bytes takes 44 characters, and two bytes for each makes 88.
    EXPECT_EQ(fs::file_size(temp.path() / "db_encryption.Kestrune"), 88u);  // 44 UTF-16 units
    // A second call must return the stored key; a newly drawn one would differ.
    EXPECT_EQ(get_or_create_key("Kestrune", "db_encryption", 32).value(), *key);
}

TEST(FileCredentialStoreTest, SystemRandomFillsEveryByte) {
    std::vector<std::uint8_t> a(64), b(64);
    ASSERT_TRUE(make_system_random_source()->fill(a).ok);
    ASSERT_TRUE(make_system_random_source()->fill(b).ok);
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace kestrune::platform
