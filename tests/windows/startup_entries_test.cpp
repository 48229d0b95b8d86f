// Startup entries from the registry's Run key and the user's Startup folder,
// written here with Windows's own calls and read back by the collector.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "collect/sweep/startup_read.hpp"

namespace kestrune {
namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Gives an empty path when the shell cannot name the folder, which SetUp turns into a failed
// assertion.
std::filesystem::path startup_folder() {
    PWSTR raw = nullptr;
    std::filesystem::path folder;
    // The flag has the folder made if it is missing. The path copies the shell's buffer before it
    // is freed; freeing a null pointer does nothing.
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Startup, KF_FLAG_CREATE, nullptr, &raw))) folder = raw;
    ::CoTaskMemFree(raw);
    return folder;
}

// A Run value and a startup script of their own, removed afterwards.
class StartupEntries : public ::testing::Test {
protected:
    void SetUp() override {
        // The size is in bytes and counts the terminating NUL, as REG_SZ data requires.
        ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, value_name_.c_str(), REG_SZ, kCommand,
                                    sizeof kCommand),
                  ERROR_SUCCESS);
        const auto folder = startup_folder();
        ASSERT_FALSE(folder.empty());
        script_ = folder / (L"Kestrune check " + suffix_ + L".cmd");
        // The temporary stream closes at the end of this statement, so the script is complete
        // before the collector looks for it.
        std::ofstream(script_) << "@echo off\r\n";
    }
    void TearDown() override {
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, value_name_.c_str());
        // TearDown also runs after a failed SetUp, when script_ may be empty or the file missing;
        // the error code keeps remove from throwing.
        std::error_code ec;
        std::filesystem::remove(script_, ec);
    }

    static constexpr wchar_t kCommand[] = L"\"C:\\Program Files\\Kestrune Check\\check.exe\" --quiet";
    // Must stay above value_name_, which is initialised from it. With suffix 42 the entries are
    // KestruneCheck42 and "Kestrune check 42.cmd".
    std::wstring suffix_ = std::to_wstring(std::random_device{}());
    std::wstring value_name_ = L"KestruneCheck" + suffix_;
    std::filesystem::path script_;
};

TEST_F(StartupEntries, ARunValueAndAStartupFileComeBackAsEntries) {
    auto sources = platform::make_startup_sources();
    const auto apps = read_startup_apps(*sources);
    // The suffix holds only digits, so narrowing each character loses nothing.
    const std::string suffix(suffix_.begin(), suffix_.end());
    const auto find = [&](const std::string& name) {
        return std::ranges::find_if(apps, [&](const StartupApp& app) { return app.name == name; });
    };

    const auto run = find("KestruneCheck" + suffix);
    ASSERT_NE(run, apps.end());
    EXPECT_EQ(run->command, "\"C:\\Program Files\\Kestrune Check\\check.exe\" --quiet");
    EXPECT_EQ(run->location, "HKCU");
    EXPECT_EQ(run->user, "Current");

    // A file's entry is named without its .cmd extension.
    const auto file = find("Kestrune check " + suffix);
    ASSERT_NE(file, apps.end());
    EXPECT_EQ(std::filesystem::path(file->command), script_);
    EXPECT_EQ(file->location, "User Startup Folder");
    EXPECT_EQ(file->user, "Current");
}

}  // namespace
}  // namespace kestrune
