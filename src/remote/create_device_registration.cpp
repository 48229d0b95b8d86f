/*
 * Registers this device under the signed-in session: it makes a fresh secret, sends it with the
 * session id, stores the returned device id together with the secret, and then uploads telemetry.
 * The exchange and the storing share one lock, while the upload comes after the lock is released.
 */
#include "remote/create_device_registration.hpp"

#include "database/spine/credentials.hpp"
#include "core/print_line.hpp"
#include "database/spine/wipe.hpp"
#include "remote/account_types.hpp"
#include "remote/device_identity.hpp"
#include "remote/json_exchange.hpp"
#include "remote/printable.hpp"
#include "remote/send_telemetry.hpp"
#include "remote/signing.hpp"

namespace kestrune::remote {

namespace {
constexpr ExchangeTexts kTexts{"Network Error: ", "", "Failed to register device"};
}

std::expected<nlohmann::json, std::string> register_device(ServiceApi& api) {
    auto url = api.join("device/register");
    if (!url) return std::unexpected(url.error().text());
    auto session = read_credential_string(kCredentialService, kAuthSessionUser);
    if (!session) return std::unexpected("No session found. Please log in first.");
    auto secret = random_uuid_v4();
    if (!secret) return std::unexpected(secret.error().text());

    // Declared outside the locked block because the message after it still needs the id.
    std::string device_id;
    {
        // Held until the pair is stored: of overlapping registrations, the
        // stored pair is always the one the service accepted last.
        std::lock_guard lock(device_identity_mutex());
        nlohmann::json body = {{"authSessionID", *session}, {"deviceSecret", *secret}};
        wipe(*session);
        auto reply = exchange_json(api, *url, body, kTexts);
        // Drops the body, which has its own copy of the secret, before the reply is examined, so
        // this happens on failure as well.
        body.clear();
        if (!reply) return std::unexpected(std::move(reply.error()));
        auto response = read_device_register_response(*reply);
        if (!response) return std::unexpected("Schema error: " + response.error());
        device_id = std::move(response->body.deviceId);
        Status stored = store_device_pair(device_id, *secret);
        // Wiped before the result is checked, so it happens whether or not the pair was stored.
        wipe(*secret);
        if (!stored) return std::unexpected(stored.error().text());
    }
    print_line(stdout, "Device registered successfully with ID: " + escape_control_characters(device_id));

    // The pair is already stored at this point: an upload failure is returned as the command's
    // error, but the registration stays in place.
    if (auto uploaded = upload_telemetry(api); !uploaded) return std::unexpected(std::move(uploaded.error()));
    return true;
}

}  // namespace kestrune::remote
