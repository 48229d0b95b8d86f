/*
 * Trades the stored unauthenticated session id and the user's code for an authenticated session
 * id, which goes into the credential store. The steps run in a fixed order and the first failure
 * ends the call with its own text, so the store is written only after the reply has been read in
 * full.
 */
#include "remote/create_auth_session.hpp"

#include "database/spine/credentials.hpp"
#include "core/print_line.hpp"
#include "database/spine/wipe.hpp"
#include "remote/account_types.hpp"
#include "remote/device_identity.hpp"
#include "remote/json_exchange.hpp"

namespace kestrune::remote {

namespace {
constexpr ExchangeTexts kTexts{"Network Error: ", "Deserialization Error: ", "Failed to create authenticated session"};
}

std::expected<nlohmann::json, std::string> create_auth_session(ServiceApi& api, const std::string& code) {
    auto url = api.join("auth/createAuthSession");
    if (!url) return std::unexpected("URL Error: " + url.error().text());
    auto unauth_session = read_credential_string(kCredentialService, kUnauthSessionUser);
    if (!unauth_session) return std::unexpected("Unauth session ID not found in keyring");

    nlohmann::json body = {{"unauthSessionID", *unauth_session}, {"code", code}};
    // The body holds its own copy by now, so the string can be wiped before the request goes out;
    // nothing below may use it.
    wipe(*unauth_session);
    auto reply = exchange_json(api, *url, body, kTexts);
    if (!reply) return std::unexpected(std::move(reply.error()));
    // The whole payload must read, though nothing of it is kept.
    auto response = read_auth_response(*reply);
    if (!response) return std::unexpected("Mapping Error: " + response.error());

    const std::string& session = response->body.authSessionID;
    // An empty string passes the decoder, so it is caught here, before it could replace a stored
    // session id.
    if (session.empty()) return std::unexpected("Server returned empty session ID");
    if (Status written = write_credential_string(kCredentialService, kAuthSessionUser, session); !written) {
        print_line(stdout, "ERROR: Failed to save auth_session_id to keyring: " + written.error().text());
        return std::unexpected("Keyring Error: " + written.error().text());
    }
    return true;
}

}  // namespace kestrune::remote
