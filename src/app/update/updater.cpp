/*
 * Carries an update from settings to a started installer. Creation validates the key and the
 * running version once, so later steps can use them without checking again. A check asks the
 * endpoints in turn and yields a release, which the caller hands back for download, verification
 * and start. The package stays in memory throughout, and the bytes that were verified are the ones
 * given to the installer.
 */
#include "app/update/updater.hpp"

#include <span>

#include <fmt/format.h>

#include "core/encoding.hpp"
#include "remote/status_text.hpp"

namespace kestrune {

namespace {

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The key is held as Base64 of the key file, as the configuration stores it.
Result<MinisignPublicKey> decode_public_key(std::string_view pubkey) {
    auto file = base64_decode(pubkey);
    if (!file) return fail("update public key is not Base64: " + file.error().text());
    // Base64 occurs twice: this outer layer gives the key file's text, whose second line is
    // decoded again by the parser.
    return parse_minisign_public_key(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
}

}  // namespace

Result<Updater> Updater::create(const UpdaterSettings& settings, std::string_view running_version,
                                UpdaterServices services) {
    if (!settings.active) return fail("the updater is not active");
    auto key = decode_public_key(settings.pubkey);
    if (!key) return fail(key.error());
    auto running = parse_semantic_version(running_version);
    if (!running) return fail("the running version is not a semantic version: " + running.error().text());
    return Updater({settings.endpoints.begin(), settings.endpoints.end()}, *key, std::move(*running),
                   std::move(services));
}

// The services hold plain pointers to the clients and the installer starter, which must outlive
// the updater.
Updater::Updater(std::vector<std::string> endpoints, MinisignPublicKey key, SemanticVersion running,
                 UpdaterServices services)
    : endpoints_(std::move(endpoints)), key_(key), running_(std::move(running)), services_(std::move(services)) {}

Result<std::optional<Release>> Updater::check() const {
    std::string reasons;
    for (const std::string& endpoint : endpoints_) {
        auto answer = ask(endpoint);
        // An answer of "nothing newer" is usable too and ends the search, so later endpoints are
        // asked only after a failure.
        if (answer) return answer;
        reasons += fmt::format("{}{}: {}", reasons.empty() ? "" : "; ", endpoint, answer.error().text());
    }
    // With no endpoints configured the loop does not run, and this error carries no reasons.
    return fail("no update endpoint gave a usable answer: " + reasons);
}

Result<std::optional<Release>> Updater::ask(const std::string& endpoint) const {
    remote::HttpRequest request;
    request.url = endpoint;
    request.max_body_bytes = kMaxReleaseReplyBytes;
    auto reply = services_.replies->send(request);
    if (!reply) return fail(reply.error());
    if (reply->status == 204) return std::nullopt;  // the endpoint offers no release at all
    // The status is tested before the body error, so an error page is reported by its status.
    if (reply->status != 200) return fail("HTTP status " + remote::status_text(reply->status));
    if (reply->body_error) return fail(*reply->body_error);
    return read_release_reply(reply->body, running_, services_.target);
}

Status Updater::download_and_install(const Release& release) const {
    // A signature that cannot be read makes the download pointless.
    auto signature = parse_minisign_signature(release.signature);
    // The signature is parsed before any request is sent but can be checked only once the package
    // is there.
    if (!signature) return fail(signature.error());

    remote::HttpRequest request;
    request.url = release.url;
    request.max_body_bytes = services_.max_package_bytes;
    request.max_redirects = kMaxPackageRedirects;
    auto package = services_.packages->send(request);
    if (!package) return fail("update download failed: " + package.error().text());
    if (package->status != 200) return fail("update download failed: HTTP status " + remote::status_text(package->status));
    if (package->body_error) return fail("update download failed: " + *package->body_error);

    // Must stay ahead of the installer start: nothing is run unless the signature and its trusted
    // comment both match.
    if (auto verified = verify_minisign(key_, *signature, bytes_of(package->body)); !verified) return verified;
    // For version 2.1.0 the name passed is "kestrune-2.1.0-setup".
    if (auto started = services_.installer->start_installer(bytes_of(package->body),
                                                            "kestrune-" + release.version + "-setup");
        !started)
        return started;
    // Reached only after the installer has started; on any earlier failure the application keeps
    // running.
    services_.end_process(0);
    return {};
}

}  // namespace kestrune
