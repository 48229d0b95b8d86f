// Starts real processes: stand-in `cmd` and `powershell` scripts in a
// temporary lookup folder record their arguments and wait to be released.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "fakes/scoped_env.hpp"
#include "fakes/temp_dir.hpp"
#include "tools/commands.hpp"

namespace kestrune::tools {
namespace {

namespace fs = std::filesystem;

// Polls briefly for a condition that another process brings about.
template <class Condition>
bool eventually(Condition condition) {
    // 500 rounds of 10 ms give the other process about five seconds, and the call after the loop
    // is one last look after the final sleep.
    for (int i = 0; i < 500; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class RunToolCommandOnHost : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"cmd", "powershell"}) write_recording_script(name);
    }

    void TearDown() override {
        // Runs after a failed assertion too. The empty file is the signal that the scripts poll
        // for.
        std::ofstream(folder_ / "release").close();  // never leave a script waiting
    }

    void write_recording_script(const std::string& name) {
        fs::path script = folder_ / name;
        // The arguments go to a .tmp file that is then renamed, so a .args file is complete as
        // soon as it exists, and the .pid file written earlier is ready too. Brackets around each
        // argument make an empty one visible as []. The wait ends after 1000 sleeps of 0.01 s,
        // about ten seconds, which is longer than eventually() polls, so a script does not finish
        // by itself during that poll.
        std::ofstream(script) << "#!/bin/sh\n"
                                 "dir=$(dirname \"$0\")\n"
                                 "echo $$ > \"$dir/" << name << ".pid\"\n"
                                 "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$dir/" << name << ".tmp\"\n"
                                 "mv \"$dir/" << name << ".tmp\" \"$dir/" << name << ".args\"\n"
                                 "i=0\n"
                                 "while [ ! -e \"$dir/release\" ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n"
                                 "touch \"$dir/" << name << ".done\"\n";
        fs::permissions(script, fs::perms::owner_all);
    }

    // Answers, then checks that the script was still running, lets it end and
    // sees that it did not stay behind as a zombie.
    std::string run_and_record(const std::string& program, const std::string& raw, ToolType kind) {
        auto answer = run_tool_command(raw, kind);
        EXPECT_TRUE(answer.has_value()) << answer.error();
        if (!answer) return {};
        EXPECT_EQ(*answer, R"({"stdout":"","stderr":"","exit_code":0})");

        fs::path args = folder_ / (program + ".args");
        EXPECT_TRUE(eventually([&] { return fs::exists(args); }));
        // Has to be checked before the release file is written, because the script creates .done
        // soon after that.
        EXPECT_FALSE(fs::exists(folder_ / (program + ".done")));  // the answer did not wait
        std::ofstream(folder_ / "release").close();
        EXPECT_TRUE(eventually([&] { return fs::exists(folder_ / (program + ".done")); }));

        pid_t pid = std::stoi(read_file(folder_ / (program + ".pid")));
        // Signal 0 delivers nothing and only asks whether the process exists. A zombie still
        // exists, so ESRCH appears only after the ended script has been reaped.
        EXPECT_TRUE(eventually([&] { return ::kill(pid, 0) == -1 && errno == ESRCH; })) << "not reaped";
        return read_file(args);
    }

    testing::TempDir dir_;
    // The order of these members matters: folder_ refers into dir_, and program_folders_ reads
    // folder_. Destruction runs backwards, so the variable is dealt with before the folder goes.
    const fs::path& folder_ = dir_.path();
    testing::ScopedEnv program_folders_{"KESTRUNE_PROGRAM_FOLDERS", folder_.string()};
};

TEST_F(RunToolCommandOnHost, StartsTheConsoleInterpreterWithoutWaiting) {
    // The [] line is the empty window title, which must reach the program as a real argument and
    // not get lost on the way.
    EXPECT_EQ(run_and_record("cmd", "perfmon /rel", ToolType::Gui), "[/C]\n[start]\n[]\n[perfmon]\n[/rel]\n");
}

TEST_F(RunToolCommandOnHost, StartsPowerShellForTheElevatedForm) {
    EXPECT_EQ(run_and_record("powershell", "netstat -bq", ToolType::CmdAdmin),
              "[-Command]\n[Start-Process cmd -Verb RunAs -ArgumentList '/k netstat -bq']\n");
}

TEST_F(RunToolCommandOnHost, ProgramMissingFromTheLookupFolders) {
    fs::remove(folder_ / "cmd");
    auto answer = run_tool_command("hostname", ToolType::Cmd);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "spawn error: program not found");

    // The powershell script is still in the folder, so this second failure comes from the changed
    // variable and not from a missing file.
    testing::ScopedEnv no_folders("KESTRUNE_PROGRAM_FOLDERS", "");
    answer = run_tool_command("netstat -bq", ToolType::CmdAdmin);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "spawn error: program not found");
}

TEST_F(RunToolCommandOnHost, ReportsTheSystemErrorOfAFailedStart) {
    // Truncating keeps the execute permission, so the lookup still finds the file and the failure
    // comes from the start itself. Without a "#!" line the kernel rejects it with ENOEXEC, which
    // is 8 on Linux. A start through execvp would not show this error, since execvp retries such a
    // file with the shell.
    std::ofstream(folder_ / "cmd", std::ios::trunc) << "no interpreter line\n";
    auto answer = run_tool_command("hostname", ToolType::Cmd);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "spawn error: Exec format error (os error 8)");
}

}  // namespace
}  // namespace kestrune::tools
