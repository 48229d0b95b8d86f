#include "app/update/check_for_update_at_start.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "app/update/curl_update_fetch.hpp"
#include "core/end_process.hpp"
#include "core/task_runtime.hpp"

namespace kestrune {

namespace {

// The message may carry text that came from the network.
std::string without_control_characters(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            out += fmt::format("\\x{:02x}", byte);
        else
            out += c;
    }
    return out;
}

void report_failure(std::string_view message) {
    std::fprintf(stderr, "Update check failed: %s\n", without_control_characters(message).c_str());
    std::fflush(stderr);
}

}  // namespace

void run_update_check(const std::function<Result<Updater>()>& obtain_updater) {
    const Result<Updater> updater = obtain_updater();
    if (!updater) return report_failure(updater.error().text());
    const auto found = updater->check();
    if (!found) return report_failure(found.error().text());
    if (!*found) return;
    std::fprintf(stdout, "New version found: %s\n", (*found)->version.c_str());
    std::fflush(stdout);
    if (auto installed = updater->download_and_install(**found); !installed)
        report_failure(installed.error().text());
}

UpdaterServices system_updater_services() {
    static CurlUpdateFetch fetch;
    return {.fetch = &fetch,
            .installer = &platform::system_installer_starter(),
            .end_process = [](int code) { end_process(code); },
            .target = std::string(platform::installer_package_target())};
}

void check_for_update_at_start(const UpdaterSettings& settings, const std::string& running_version) {
    auto check = [settings, running_version] {
        run_update_check([&] { return Updater::create(settings, running_version, system_updater_services()); });
    };
    // The check waits on the network, so it takes a thread of the blocking pool, not a worker.
    TaskRuntime::shared().spawn_blocking(std::move(check), [](std::expected<void, std::string> ended) {
        if (!ended) report_failure(ended.error());
    });
}

}  // namespace kestrune
