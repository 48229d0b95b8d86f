// Minisign key pairs and signatures made at test time with the minisign
// tool, so that no key that signs anything is ever committed.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/temp_dir.hpp"

extern char** environ;

namespace kestrune::testing {

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs the tool with its input, output and error on /dev/null; answers its exit code.
inline int run_quietly(std::vector<std::string> argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class MinisignKeys {
public:
    // Makes the key pairs `names` (without password) in a folder of their own.
    explicit MinisignKeys(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            const int code = run_quietly({"minisign", "-G", "-W", "-p", pub(name), "-s", key(name)});
            EXPECT_EQ(code, 0) << "minisign could not make the key pair " << name
                               << " (scripts/setup installs minisign)";
        }
    }

    // The public-key file's text: the comment line and the key line.
    std::string public_key_file(const std::string& name) const { return read_file(pub(name)); }

    // The id as the public-key file's comment prints it.
    std::string key_id(const std::string& name) const {
        const std::string text = public_key_file(name);
        const std::string prefix = "untrusted comment: minisign public key ";
        return text.substr(prefix.size(), text.find('\n') - prefix.size());
    }

    // The signature file's text for `content`: prehashed unless `legacy`.
    std::string sign(const std::string& name, const std::string& content, bool legacy = false,
                     const std::string& trusted_comment = "kestrune release") const {
        const std::string file = (folder_.path() / "signed").string();
        write_file(file, content);
        std::vector<std::string> argv{"minisign", "-S", "-s", key(name), "-m", file, "-x", file + ".minisig",
                                      "-t", trusted_comment};
        if (legacy) argv.push_back("-l");
        EXPECT_EQ(run_quietly(argv), 0) << "minisign could not sign";
        return read_file(file + ".minisig");
    }

private:
    std::string pub(const std::string& name) const { return (folder_.path() / (name + ".pub")).string(); }
    std::string key(const std::string& name) const { return (folder_.path() / (name + ".key")).string(); }

    TempDir folder_;
};

}  // namespace kestrune::testing
