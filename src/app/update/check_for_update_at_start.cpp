/*
 * Runs one update pass on a blocking-pool thread and reports its outcome as lines on the standard
 * streams. The pass builds an updater through a callback, asks for a newer release, then downloads
 * and installs it, stopping at the first step that fails. Because the updater arrives through a
 * callback, a failure to set it up is reported the same way as a failed check.
 */
#include "app/update/check_for_update_at_start.hpp"

#include <chrono>
#include <cstdio>

#include "platform/end_process.hpp"
#include "core/task_runtime.hpp"
#include "remote/printable.hpp"

namespace kestrune {

namespace {

void report_failure(std::string_view message) {
    // The message can carry text from a server, so control characters are escaped before they
    // reach the terminal.
    std::fprintf(stderr, "Update check failed: %s\n", remote::escape_control_characters(message).c_str());
    std::fflush(stderr);
}

}  // namespace

void run_update_check(const std::function<Result<Updater>()>& obtain_updater) {
    const Result<Updater> updater = obtain_updater();
    if (!updater) return report_failure(updater.error().text());
    const auto found = updater->check();
    if (!found) return report_failure(found.error().text());
    // The outer result holds a failure, the inner optional the release: an empty optional means
    // nothing newer, and the pass ends silently.
    if (!*found) return;
    std::fprintf(stdout, "New version found: %s\n", (*found)->version.c_str());
    std::fflush(stdout);
    if (auto installed = updater->download_and_install(**found); !installed)
        report_failure(installed.error().text());
}

Result<UpdaterServices> system_updater_services() {
    using Client = Result<std::unique_ptr<remote::HttpClient>>;
    // Built once and never destroyed: a check may still run when the process ends.
    static const auto* replies = new Client(remote::HttpClient::build({}));
    // Kept apart from the reply client so that the long total timeout applies to package downloads
    // alone.
    static const auto* packages = new Client(remote::HttpClient::build([] {
        remote::HttpClientOptions options;
        options.total_timeout = std::chrono::minutes(30);  // a large package over a slow line
        return options;
    }()));
    for (const Client* client : {replies, packages})
        if (!*client) return fail("the HTTP client could not be set up: " + client->error().text());
    // The raw client pointers stay valid for the whole process, since the statics are never
    // deleted.
    return UpdaterServices{.replies = (*replies)->get(),
                           .packages = (*packages)->get(),
                           .installer = &platform::system_installer_starter(),
                           .end_process = [](int code) { platform::end_process(code); },
                           .target = std::string(platform::installer_package_target())};
}

void check_for_update_at_start(const UpdaterSettings& settings, const std::string& running_version) {
    // Settings and version are captured by value because the caller returns before the task has to
    // run.
    auto check = [settings, running_version] {
        run_update_check([&]() -> Result<Updater> {
            auto services = system_updater_services();
            if (!services) return fail(services.error());
            return Updater::create(settings, running_version, std::move(*services));
        });
    };
    // The check waits on the network, so it takes a thread of the blocking pool, not a worker.
    TaskRuntime::shared().spawn_blocking(std::move(check), [](std::expected<void, std::string> ended) {
        if (!ended) report_failure(ended.error());
    });
}

}  // namespace kestrune
