#include "remote/send_telemetry.hpp"

#include <fmt/format.h>

#include "core/json_text.hpp"
#include "core/time_text.hpp"
#include "database/spine/credentials.hpp"
#include "database/preferences/preferences.hpp"
#include "database/spine/wipe.hpp"
#include "remote/device_identity.hpp"
#include "remote/json_exchange.hpp"
#include "remote/reply_text.hpp"
#include "remote/signing.hpp"
#include "remote/status_text.hpp"
#include "remote/telemetry_reply.hpp"

namespace kestrune::remote {

namespace {

struct DevicePair {
    std::string id;
    std::string secret;
    ~DevicePair() { wipe(secret); }
};

std::expected<DevicePair, std::string> read_device_pair() {
    std::lock_guard lock(device_identity_mutex());
    auto id = read_credential_string(kCredentialService, kDeviceIdUser);
    if (!id) return std::unexpected("Device not registered locally.");
    auto secret = read_credential_string(kCredentialService, kDeviceSecretUser);
    if (!secret) return std::unexpected("Device secret missing from keyring.");
    DevicePair pair{std::move(*id), std::move(*secret)};
    wipe(*secret);
    return pair;
}

}  // namespace

std::string rfc3339_utc(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    auto nanos = duration_cast<nanoseconds>(time.time_since_epoch());
    auto whole = floor<seconds>(nanos);
    auto fraction = (nanos - whole).count();
    std::string digits;
    if (fraction % 1'000'000 == 0) digits = fraction == 0 ? "" : fmt::format(".{:03}", fraction / 1'000'000);
    else if (fraction % 1'000 == 0) digits = fmt::format(".{:06}", fraction / 1'000);
    else digits = fmt::format(".{:09}", fraction);
    return date_time_text(sys_seconds(whole)) + digits + "+00:00";
}

nlohmann::json build_telemetry_payload(std::string_view device_id, std::chrono::system_clock::time_point now) {
    auto counts = [](int active, int total) { return nlohmann::json{{"active", active}, {"total", total}}; };
    auto events = [](int critical, int error, int warning) {
        return nlohmann::json{{"critical", critical}, {"error", error}, {"warning", warning}};
    };
    return {
        {"device_id", device_id},
        {"device_name", "Example Device"},
        {"devices", counts(1, 2)},
        {"events_24h", events(1, 2, 4)},
        {"events_ltd", events(10, 20, 40)},
        {"services", counts(2, 3)},
        {"startup", counts(3, 4)},
        {"tasks", counts(4, 5)},
        {"timestamp", rfc3339_utc(now)},
    };
}

std::expected<void, std::string> upload_telemetry(ServiceApi& api) {
    auto device = read_device_pair();
    if (!device) return std::unexpected(std::move(device.error()));
    auto url = api.join("device/telemetry");
    if (!url) return std::unexpected(url.error().text());

    using namespace std::chrono;
    std::string timestamp =
        std::to_string(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
    auto nonce = random_uuid_v4();
    if (!nonce) return std::unexpected(nonce.error().text());
    // The body is signed and sent as the same bytes.
    std::string body = json_text(build_telemetry_payload(device->id));
    auto signature = hmac_sha256_hex(device->secret, timestamp + "." + *nonce + "." + body);
    if (!signature) return std::unexpected(signature.error().text());

    auto client = api.client();
    if (!client) return std::unexpected(client.error().text());
    HttpRequest request;
    request.method = "POST";
    request.url = *url;
    request.headers = {{"x-device-id", device->id},
                       {"x-timestamp", timestamp},
                       {"x-nonce", *nonce},
                       {"x-signature", *signature},
                       {"Content-Type", "application/json"}};
    request.body = std::move(body);
    auto reply = (*client)->send(request);
    wipe(*signature);
    if (!reply) return std::unexpected(send_error_text(*url, reply.error()));
    if (reply->status < 200 || reply->status > 299)
        return std::unexpected("Telemetry upload failed: " + status_text(reply->status));
    if (reply->body_error) return std::unexpected("error reading a body from connection: " + *reply->body_error);

    auto response = read_telemetry_response(reply_text(reply->body, reply->header("Content-Type")));
    if (!response) return std::unexpected("Failed to parse telemetry response: " + response.error());
    const TelemetryResponseBody& values = response->body;
    if (!values.entitlements) return std::unexpected("No entitlements in response");
    if (!values.searchEndpoints) return std::unexpected("No search endpoints in response");
    // A failed save is not the upload's failure: the other value is still saved.
    (void)save_user_preference("ENTITLEMENTS", json_text(*values.entitlements));
    (void)save_user_preference("SEARCH_ENDPOINTS", json_text(*values.searchEndpoints));
    return {};
}

}  // namespace kestrune::remote
