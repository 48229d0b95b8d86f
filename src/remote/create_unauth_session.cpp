/*
 * Posts an e-mail address to the service and keeps the session id from the reply in the credential
 * store. The first step that fails ends the call with its text, so the stored entry is written
 * only after the exchange, the mapping of the reply and the check for an id have all succeeded.
 */
#include "remote/create_unauth_session.hpp"

#include "database/spine/credentials.hpp"
#include "core/print_line.hpp"
#include "remote/account_types.hpp"
#include "remote/device_identity.hpp"
#include "remote/json_exchange.hpp"
#include "remote/printable.hpp"

namespace kestrune::remote {

namespace {
constexpr ExchangeTexts kTexts{"Network Error: ", "Deserialization Error: ", "Unknown Server Error"};
}

std::expected<nlohmann::json, std::string> create_unauth_session(ServiceApi& api, const std::string& email) {
    auto url = api.join("auth/createUnauthSession");
    if (!url) return std::unexpected("URL Build Error: " + url.error().text());
    auto reply = exchange_json(api, *url, {{"email", email}}, kTexts);
    if (!reply) return std::unexpected(std::move(reply.error()));
    auto response = read_unauth_response(*reply);
    if (!response) return std::unexpected("Data Mapping Error: " + response.error());

    const UnauthSessionData& session = response->body;
    // An empty id is refused before the write, so an id stored by an earlier call is not replaced
    // by nothing.
    if (session.unauthSessionID.empty()) return std::unexpected("Server did not return an unauth session ID.");
    if (Status written = write_credential_string(kCredentialService, kUnauthSessionUser, session.unauthSessionID);
        !written)
        return std::unexpected("Keyring Error: " + written.error().text());
    print_line(stdout, "~~~~~~\n\n\nReceived dumbfuckery as a number: " + escape_control_characters(session.DUMBFUCKERY) +
                           "\n\n\n~~~~~~");
    return true;
}

}  // namespace kestrune::remote
