/*
 * Produces the JSON results of three account commands from the telemetry upload, the credential
 * store and the user preferences, and passes failures on as text.
 */
#include "remote/commands.hpp"

#include "database/spine/credentials.hpp"
#include "database/preferences/preferences.hpp"
#include "remote/device_identity.hpp"
#include "remote/send_telemetry.hpp"

namespace kestrune::remote {

std::expected<nlohmann::json, std::string> send_telemetry(ServiceApi& api) {
    if (auto uploaded = upload_telemetry(api); !uploaded) return std::unexpected(std::move(uploaded.error()));
    // nullptr becomes JSON null, the result of a command with nothing to report.
    return nullptr;
}

std::expected<nlohmann::json, std::string> read_device_id() {
    auto id = read_credential_string(kCredentialService, kDeviceIdUser);
    if (!id) return std::unexpected("No stored device ID found. Please register your device.");
    return *id;
}

std::expected<nlohmann::json, std::string> read_entitlements() {
    auto stored = load_user_preference("ENTITLEMENTS");
    if (!stored) return std::unexpected(stored.error().text());
    // With exceptions off, malformed text parses to a discarded value; that is not an array, so it
    // ends as [] too.
    nlohmann::json list = nlohmann::json::parse(*stored, nullptr, false);
    if (!list.is_array()) return nlohmann::json::array();
    for (const auto& item : list)
        if (!item.is_string()) return nlohmann::json::array();
    return list;
}

}  // namespace kestrune::remote
