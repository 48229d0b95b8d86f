#include "collect/sweep/startup_read.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/inventory_fakes.hpp"

namespace kestrune {
namespace {

using platform::FolderEntry;
using platform::KnownFolder;
using platform::RegistryRoot;
using platform::host::RegistryValueRecord;

using platform::host::registry_string_bytes;

RegistryValueRecord sz(std::u16string name, std::u16string_view data, std::uint32_t type = 1) {
    return {std::move(name), type, registry_string_bytes(data)};
}

std::vector<std::string> names_of(const std::vector<StartupApp>& apps) {
    std::vector<std::string> names;
    for (const auto& a : apps) names.push_back(a.name);
    return names;
}

TEST(StartupRead, RunKeyListsStringValuesOnly) {
    fakes::FakeStartupSources sources;
    sources.current_user_run = std::vector<RegistryValueRecord>{
        sz(u"OneDrive", u"\"C:\\Users\\a\\OneDrive.exe\" /background"),
        {u"Counter", 4, {1, 0, 0, 0}},
        {u"Blob", 3, {0xde, 0xad}},
        sz(u"Joined", std::u16string_view(u"C:\\a\0b.exe", 10)),
        sz(u"", u"C:\\default.exe"),
        sz(u"Expand", u"%ProgramFiles%\\x.exe", 2),
    };
    auto apps = read_run_key(sources, RegistryRoot::CurrentUser, "HKCU", "Current");
    EXPECT_THAT(names_of(apps), testing::ElementsAre("OneDrive", "Joined", "", "Expand"));
    EXPECT_EQ(apps[0].command, "\"C:\\Users\\a\\OneDrive.exe\" /background");
    EXPECT_EQ(apps[1].command, "C:\\ab.exe");
    EXPECT_EQ(apps[2].command, "C:\\default.exe");
    EXPECT_EQ(apps[3].command, "%ProgramFiles%\\x.exe");
    EXPECT_EQ(apps[0].location, "HKCU");
    EXPECT_EQ(apps[0].user, "Current");
}

TEST(StartupRead, AValueTooLargeForTheBufferIsSkippedAlone) {
    fakes::FakeStartupSources sources;
    sources.local_machine_run = std::vector<RegistryValueRecord>{
        sz(u"Before", u"a.exe"), sz(u"Huge", std::u16string(9000, u'x')), sz(u"After", u"b.exe")};
    auto apps = read_run_key(sources, RegistryRoot::LocalMachine, "HKLM", "All Users");
    EXPECT_THAT(names_of(apps), testing::ElementsAre("Before", "After"));
}

TEST(StartupRead, AnyOtherRegistryErrorEndsTheKeyKeepingWhatWasRead) {
    fakes::FakeStartupSources sources;
    sources.current_user_run = std::vector<RegistryValueRecord>{sz(u"A", u"a"), sz(u"B", u"b"), sz(u"C", u"c")};
    sources.registry_error_at = 1;
    EXPECT_THAT(names_of(read_run_key(sources, RegistryRoot::CurrentUser, "HKCU", "Current")),
                testing::ElementsAre("A"));
}

TEST(StartupRead, FolderListsShortcutsScriptsAndProgramsByStem) {
    fakes::FakeStartupSources sources;
    const std::u16string folder = u"C:\\Startup";
    sources.known_folders[KnownFolder::Startup] = folder;
    auto file = [&](std::u16string name, bool is_file = true) {
        return FolderEntry{folder + u"\\" + name, name, is_file};
    };
    sources.folders[folder] = {
        file(u"App.LNK"),     file(u"archive.tar.exe"), file(u"tools.exe", false), file(u"notes.txt"),
        file(u"desktop.ini"), file(u".exe"),            file(u"run.Bat"),          file(u"go.cmd"),
        file(u"App.exe"),     file(u"broken.lnk", false), file(u"noext"),
    };
    auto apps = read_startup_folder(sources, KnownFolder::Startup, "User Startup Folder", "Current");
    EXPECT_THAT(names_of(apps), testing::ElementsAre("App", "archive.tar", "run", "go", "App"));
    EXPECT_EQ(apps[0].command, "C:\\Startup\\App.LNK");
    EXPECT_EQ(apps[0].location, "User Startup Folder");
    EXPECT_EQ(apps[0].user, "Current");
}

TEST(StartupRead, FolderPathThatIsNotValidUtf16ListsNothing) {
    fakes::FakeStartupSources sources;
    const std::u16string bad = u"C:\\" + std::u16string(1, char16_t{0xDC00});
    sources.known_folders[KnownFolder::Startup] = bad;
    sources.folders[bad] = {FolderEntry{bad + u"\\a.exe", u"a.exe", true}};
    sources.folders[u""] = {};
    EXPECT_TRUE(read_startup_folder(sources, KnownFolder::Startup, "User Startup Folder", "Current").empty());
}

TEST(StartupRead, SourcesComeInOrderAndMissingOnesAddNothing) {
    fakes::FakeStartupSources sources;
    sources.current_user_run = std::vector<RegistryValueRecord>{sz(u"Foo", u"foo.exe")};
    sources.known_folders[KnownFolder::CommonStartup] = u"C:\\Common";
    sources.folders[u"C:\\Common"] = {FolderEntry{u"C:\\Common\\Foo.lnk", u"Foo.lnk", true}};
    sources.known_folders[KnownFolder::Startup] = u"C:\\Missing";  // listed as nothing

    auto apps = read_startup_apps(sources);
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0].location, "HKCU");
    EXPECT_EQ(apps[0].user, "Current");
    EXPECT_EQ(apps[1].location, "Common Startup Folder");
    EXPECT_EQ(apps[1].user, "All Users");

    sources.local_machine_run = std::vector<RegistryValueRecord>{sz(u"Bar", u"bar.exe")};
    sources.known_folders[KnownFolder::Startup] = u"C:\\User";
    sources.folders[u"C:\\User"] = {FolderEntry{u"C:\\User\\Baz.cmd", u"Baz.cmd", true}};
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& a : read_startup_apps(sources)) pairs.emplace_back(a.location, a.user);
    EXPECT_THAT(pairs, testing::ElementsAre(testing::Pair("HKCU", "Current"), testing::Pair("HKLM", "All Users"),
                                            testing::Pair("User Startup Folder", "Current"),
                                            testing::Pair("Common Startup Folder", "All Users")));
}

TEST(StartupRead, RegistryUnitsDropEveryNulAndAnOddByte) {
    const std::uint8_t bytes[] = {'a', 0, 0, 0, 'b', 0, 0, 0, 'c'};
    EXPECT_EQ(registry_value_utf16_units(bytes), u"ab");
}

}  // namespace
}  // namespace kestrune
