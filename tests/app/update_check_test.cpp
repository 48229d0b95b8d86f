// The update check as a process: the probe runs the start-up hook with the
// real check against a loopback update server, over packages signed at test
// time. The installer stand-in is a script that records where it ran.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "../shell/child_process.hpp"
#include "core/encoding.hpp"
#include "fakes/closed_port.hpp"
#include "fakes/temp_dir.hpp"
#include "minisign_keys.hpp"

namespace kestrune::testing {
namespace {

using namespace std::chrono_literals;

// Records the mode of its folder and its own name, then appears at once.
const std::string kInstaller =
    "#!/bin/sh\n"
    "printf '%s %s' \"$(stat -c %a \"$(dirname \"$0\")\")\" \"$(basename \"$0\")\" > \"$INSTALLER_MARK.part\"\n"
    "mv \"$INSTALLER_MARK.part\" \"$INSTALLER_MARK\"\n";

// The prefix picks the route that answers: none gives the release reply, "/failing" a 503 and
// "/empty" a 204. With a closed port the same address stands for a server that is down.
std::string endpoint_at(int port, const std::string& prefix = "") {
    return "http://127.0.0.1:" + std::to_string(port) + prefix + "/api/update/latest";
}

// The update server: the latest-release reply, a failing endpoint, and the package.
class UpdateServer {
public:
    // The port is bound before the thread starts, so port() and url() are usable as soon as the
    // constructor returns. The handlers read latest, package and chunked at request time without a
    // lock, so these must not change while a probe may be asking.
    UpdateServer() {
        server_.Get("/api/update/latest", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(latest, "application/json");
        });
        server_.Get("/failing/api/update/latest", [](const httplib::Request&, httplib::Response& response) {
            response.status = 503;
        });
        server_.Get("/empty/api/update/latest", [](const httplib::Request&, httplib::Response& response) {
            response.status = 204;
        });
        server_.Get("/moved", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/kestrune-2.1.0-setup");
        });
        server_.Get("/kestrune-2.1.0-setup", [this](const httplib::Request&, httplib::Response& response) {
            if (!chunked) return response.set_content(package, "application/octet-stream");
            // No announced length: the limit must hold while the body streams in.
            response.set_chunked_content_provider("application/octet-stream",
                                                  [this](std::size_t offset, httplib::DataSink& sink) {
                                                      // The library calls this again with the offset
                                                      // reached so far until done() is called. For a
                                                      // package of 200 bytes, the call at offset 0 writes
                                                      // all 200 and the call at offset 200 ends the body.
                                                      if (offset < package.size())
                                                          sink.write(package.data() + offset, package.size() - offset);
                                                      else
                                                          sink.done();
                                                      // Returning false would abort the reply instead of
                                                      // letting the library ask for more.
                                                      return true;
                                                  });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        // The socket already listens: requests wait in its queue until the loop runs.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~UpdateServer() {
        // stop() makes the listening loop return, and join() waits for that; in the other order
        // the join would never end. Destroying a thread that is still joinable would terminate the
        // test program.
        server_.stop();
        thread_.join();
    }

    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // Set before the probe starts.
    std::string latest;
    std::string package;
    bool chunked = false;

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

std::string release_reply(const std::string& version, const std::string& url, const std::string& signature) {
    nlohmann::json platforms;
    platforms["linux-x86_64"] = {{"url", url}, {"signature", signature}};
    // dump() escapes the line breaks of a minisign signature, so its several lines travel inside
    // one JSON string.
    return nlohmann::json{{"version", version}, {"pub_date", "2025-01-01T00:00:00Z"}, {"platforms", platforms}}
        .dump();
}

class UpdateCheck : public ::testing::Test {
protected:
    // Tells two endings apart: a check that came back sets check_ended and leaves exit_code empty,
    // because the process was not waited for. Otherwise exit_code holds the result of that wait.
    struct Outcome {
        std::vector<std::string> lines;  // standard output up to "check ended", without the ticks
        std::string errors;               // standard error
        bool check_ended = false;
        std::optional<int> exit_code;
    };

    std::string pubkey(const std::string& name = "release") const {
        const std::string file = keys_.public_key_file(name);
        return base64_encode({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()});
    }

    // Starts the probe and reads its output until the check came back or the process ended.
    Outcome run_probe(const std::string& first, const std::string& second, std::size_t limit = 1 << 20) {
        // The probe reopens its standard error on this file in write mode, so each run starts it
        // empty and lines of an earlier run cannot reach the new outcome.
        const std::filesystem::path error_file = folder_.path() / "stderr";
        // Replaces the handle of an earlier run, so expect_running_on() looks at the latest probe.
        // TMPDIR points into the test's own folder, where leftovers can be seen, and the installer
        // script reads INSTALLER_MARK from its environment to know where to write.
        probe_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{KESTRUNE_UPDATE_PROBE, first, second, pubkey(), std::to_string(limit),
                                     error_file.string()},
            std::vector<std::string>{"TMPDIR=" + folder_.path().string(), "INSTALLER_MARK=" + mark().string(),
                                     "http_proxy=", "HTTP_PROXY=", "https_proxy=", "HTTPS_PROXY=", "all_proxy=",
                                     "ALL_PROXY="});
        Outcome outcome;
        EXPECT_TRUE(probe_->started());
        while (auto line = probe_->read_line(60s)) {
            // Ticks come from another thread and can fall between any two lines of the check, so
            // they are dropped to keep the expected lines exact.
            if (*line == "collection tick") continue;
            if (*line == "check ended") {
                outcome.check_ended = true;
                break;
            }
            outcome.lines.push_back(*line);
        }
        if (!outcome.check_ended) outcome.exit_code = probe_->wait(30s);
        // Read last, because the probe prints "check ended" only after the check has returned,
        // with its failure line written by then.
        outcome.errors = read_file(error_file);
        return outcome;
    }

    // After the check the stand-in collection keeps ticking and the process lives.
    void expect_running_on() {
        int ticks = 0;
        // Lines other than ticks are skipped without counting. At one tick every 200 ms, asking
        // for three shows a thread that keeps going, not just one line left in the pipe.
        while (ticks < 3) {
            auto line = probe_->read_line(10s);
            // A failed ASSERT leaves only this helper; the calling test goes on with the failure
            // recorded.
            ASSERT_TRUE(line) << "the probe went silent after the check";
            ticks += *line == "collection tick" ? 1 : 0;
        }
        // A wait of zero only polls. The optional itself is tested, so an exit code of 0 also
        // counts as ended.
        EXPECT_FALSE(probe_->wait(0ms)) << "the probe ended";
    }

    std::filesystem::path mark() const { return folder_.path() / "installer-ran"; }

    // The installer runs detached and may finish after the probe has ended.
    std::string await_mark() const {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        // The script writes to a ".part" file and then renames it, so once the mark exists its
        // content is complete and can be read at once.
        while (!std::filesystem::exists(mark()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        return std::filesystem::exists(mark()) ? read_file(mark()) : "<never ran>";
    }

    // Declared first and therefore destroyed last: the folder outlives the keys, the server and
    // the probe handle.
    TempDir folder_;
    // The probe is given the public key of "release"; "stranger" serves to sign a package with a
    // key that the probe does not expect.
    MinisignKeys keys_{{"release", "stranger"}};
    UpdateServer server_;
    std::unique_ptr<ChildProcess> probe_;
};

TEST_F(UpdateCheck, NoNewerReleasePrintsNothing) {
    // The running version named as the latest, or no release at all (204); the second endpoint is never asked.
    server_.latest = release_reply("2.0.43", server_.url("/kestrune-2.1.0-setup"), "unused");
    // The first round reads the 2.0.43 reply, equal to the version the probe claims to run; the
    // second gets the 204. Equal must not count as newer.
    for (const std::string prefix : {"", "/empty"}) {
        const Outcome outcome = run_probe(endpoint_at(server_.port(), prefix), endpoint_at(closed_loopback_port()));
        ASSERT_TRUE(outcome.check_ended) << prefix;
        EXPECT_TRUE(outcome.lines.empty()) << prefix << ::testing::PrintToString(outcome.lines);
        EXPECT_EQ(outcome.errors, "") << prefix;
        expect_running_on();
    }
}

TEST_F(UpdateCheck, NewerSignedReleaseStartsTheInstallerAndEndsWithZero) {
    // The first endpoint fails in one of two ways; the second one's release is found either way. The
    // package may sit behind a redirect.
    const std::vector<std::pair<std::string, std::string>> cases{
        {endpoint_at(server_.port(), "/failing"), "/kestrune-2.1.0-setup"},
        {endpoint_at(closed_loopback_port()), "/moved"}};
    for (const auto& [first, package_path] : cases) {
        // A mark left by the previous round would satisfy await_mark() even if this round's
        // installer never ran.
        std::filesystem::remove(mark());
        server_.package = kInstaller;
        // The signature covers the same bytes that the server hands out as the package, so
        // verification has to succeed.
        server_.latest = release_reply("2.1.0", server_.url(package_path), keys_.sign("release", kInstaller));
        const Outcome outcome = run_probe(first, endpoint_at(server_.port()));
        // On success the process ends from within the check, so "check ended" must never be
        // printed.
        EXPECT_FALSE(outcome.check_ended) << first;
        EXPECT_EQ(outcome.exit_code, 0) << first;
        EXPECT_EQ(outcome.lines, std::vector<std::string>{"New version found: 2.1.0"}) << first;
        EXPECT_EQ(outcome.errors, "") << first;
        // 700 means that only the owner can enter the folder the installer ran from. The file name
        // must be the same in the "/moved" round, although the address in that reply ends
        // differently.
        EXPECT_EQ(await_mark(), "700 kestrune-2.1.0-setup") << first;
    }
}

TEST_F(UpdateCheck, EachFailureWritesOneLineStartsNothingAndTheApplicationRunsOn) {
    const std::string package_url = server_.url("/kestrune-2.1.0-setup");
    const std::string signature = keys_.sign("release", kInstaller);
    const std::string down_first = endpoint_at(closed_loopback_port());
    const std::string down_second = endpoint_at(closed_loopback_port());
    auto with_trusted_comment = [&](std::string text) {
        // The searched text is 18 characters long with its line break, so start is the first
        // character of the comment itself. Only the text up to the next line break is replaced;
        // both signatures stay, so the package still matches while the global signature, which
        // covers the comment, does not.
        const std::size_t start = text.find("\ntrusted comment: ") + 18;
        return text.replace(start, text.find('\n', start) - start, "kestrune 9.9.9");
    };
    // The defaults describe a good download, so each case names just what it changes. An empty url
    // means the normal package address, and empty endpoints mean the working server followed by a
    // closed port.
    struct Case {
        std::string name;
        std::string signature;
        std::string package = kInstaller;
        std::string url{};
        std::size_t limit = 1 << 20;
        bool chunked = false;
        std::vector<std::string> endpoints{};
        std::string expected;  // the failure line, or its start when it ends in "..."
        bool found = true;
    };
    // The numbers in the expected lines follow from the inputs. A global signature of 64 bytes is
    // 88 Base64 characters; cutting 20 characters removes the final line break and 19 of them,
    // leaving 69. The limit cases allow one byte less than the package has. The text that is not a
    // program carries a valid signature, so it passes verification and fails only when it is
    // started.
    const std::vector<Case> cases{
        {.name = "another key",
         .signature = keys_.sign("stranger", kInstaller),
         .expected = "update signature was made with another key: key id " + keys_.key_id("stranger") +
                     ", expected " + keys_.key_id("release")},
        {.name = "changed package",
         .signature = signature,
         .package = kInstaller + "# one more line\n",
         .expected = "update signature does not match the package"},
        {.name = "changed trusted comment",
         .signature = with_trusted_comment(signature),
         .expected = "update signature's trusted comment does not match its global signature"},
        {.name = "truncated signature",
         .signature = signature.substr(0, signature.size() - 20),
         .expected = "update global signature is not Base64: invalid length 69 (not a multiple of 4)"},
        {.name = "package over the limit",
         .signature = signature,
         .limit = kInstaller.size() - 1,
         .expected = "update download failed: reply body larger than " + std::to_string(kInstaller.size() - 1) +
                     " bytes"},
        {.name = "package over the limit, length not announced",
         .signature = signature,
         .limit = kInstaller.size() - 1,
         .chunked = true,
         .expected = "update download failed: reply body larger than " + std::to_string(kInstaller.size() - 1) +
                     " bytes"},
        {.name = "download refused",
         .signature = signature,
         .url = server_.url("/missing"),
         .expected = "update download failed: HTTP status 404 Not Found"},
        {.name = "installer that does not start",
         .signature = keys_.sign("release", "not a program\n"),
         .package = "not a program\n",
         .expected = "could not start the installer: Exec format error (os error 8)"},
        {.name = "both endpoints down",
         .signature = signature,
         .endpoints = {down_first, down_second},
         .expected = "no update endpoint gave a usable answer: " + down_first + ": ...",
         .found = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.package = c.package;
        server_.chunked = c.chunked;
        server_.latest = release_reply("2.1.0", c.url.empty() ? package_url : c.url, c.signature);
        // When the server answers, the closed second port plays no part in the expected line; the
        // last case replaces both addresses.
        const auto endpoints = c.endpoints.empty() ? std::vector<std::string>{endpoint_at(server_.port()), down_second}
                                                   : c.endpoints;
        const Outcome outcome = run_probe(endpoints[0], endpoints[1], c.limit);
        // Without a returned check the later steps have no running probe to look at, so the test
        // stops; -1 stands for a process whose exit code is not known.
        ASSERT_TRUE(outcome.check_ended) << "exit code " << outcome.exit_code.value_or(-1);
        // The version is announced before the download begins, so failures of the download, the
        // signature or the start still show this line.
        EXPECT_EQ(outcome.lines, c.found ? std::vector<std::string>{"New version found: 2.1.0"}
                                         : std::vector<std::string>{});
        const std::string line = "Update check failed: " + c.expected;
        if (line.ends_with("...")) {
            // The three dots are cut off and only the start is compared, leaving the wording of
            // the connection error open.
            EXPECT_TRUE(outcome.errors.starts_with(line.substr(0, line.size() - 3))) << outcome.errors;
            // The second endpoint's fault must follow the first after a semicolon, and the single
            // line break shows that both share one line.
            EXPECT_NE(outcome.errors.find("; " + down_second + ": "), std::string::npos) << outcome.errors;
            EXPECT_EQ(std::ranges::count(outcome.errors, '\n'), 1) << outcome.errors;
            EXPECT_TRUE(outcome.errors.ends_with("\n"));
        } else {
            EXPECT_EQ(outcome.errors, line + "\n");
        }
        // Waiting for ticks before looking for the mark gives an installer started by mistake some
        // time to leave its trace.
        expect_running_on();
        EXPECT_FALSE(std::filesystem::exists(mark()));
        // Nothing is left in the temporary folder but the probe's own error file.
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
            EXPECT_EQ(entry.path().filename(), "stderr") << entry.path();
    }
}

}  // namespace
}  // namespace kestrune::testing
