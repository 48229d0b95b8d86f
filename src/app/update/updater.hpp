// The updater: asks the update endpoints for the latest release, downloads a
// newer one into memory, verifies its minisign signature against the
// built-in public key and starts it as the installer, which ends this
// process. docs/UPDATES.md describes the whole exchange.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app_context.hpp"
#include "app/update/minisign.hpp"
#include "app/update/release_reply.hpp"
#include "app/update/semantic_version.hpp"
#include "core/result.hpp"
#include "platform/installer_start.hpp"
#include "remote/http_client.hpp"

namespace kestrune {

inline constexpr std::size_t kMaxReleaseReplyBytes = 1024 * 1024;
inline constexpr std::size_t kMaxPackageBytes = 256 * 1024 * 1024;
inline constexpr int kMaxPackageRedirects = 5;

// What the updater works with besides its settings.
struct UpdaterServices {
    // Two clients, since a large package may take far longer than a reply.
    remote::HttpClient* replies = nullptr;
    remote::HttpClient* packages = nullptr;
    platform::InstallerStarter* installer = nullptr;
    // Ends the process once the installer runs; does not return in the product.
    std::function<void(int code)> end_process;
    std::string target;  // the key of this system's package in a reply
    std::size_t max_package_bytes = kMaxPackageBytes;
};

class Updater {
public:
    // Fails when the settings cannot work: inactive, or a public key that is
    // not a minisign Ed25519 key, or a running version that is not semantic.
    static Result<Updater> create(const UpdaterSettings& settings, std::string_view running_version,
                                  UpdaterServices services);

    // The newer release, nothing when there is none. Endpoints are asked in
    // order; the first usable answer counts. When none gives one, the error
    // lists each endpoint's reason.
    Result<std::optional<Release>> check() const;

    // Downloads, verifies and starts the release's installer, then ends the
    // process with code 0. Returns only when a step fails (or when the
    // injected end of the process returns, in tests).
    Status download_and_install(const Release& release) const;

private:
    Updater(std::vector<std::string> endpoints, MinisignPublicKey key, SemanticVersion running,
            UpdaterServices services);

    Result<std::optional<Release>> ask(const std::string& endpoint) const;

    std::vector<std::string> endpoints_;
    MinisignPublicKey key_;
    SemanticVersion running_;
    UpdaterServices services_;
};

}  // namespace kestrune
