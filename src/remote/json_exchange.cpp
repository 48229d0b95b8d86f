/*
 * Posts a JSON body through the client and turns the outcome into either the parsed reply or one
 * error text. Failures are told apart in the order they can occur: no client, no reply head, a
 * broken body, a body that is not JSON, and last a status outside 2xx.
 */
#include "remote/json_exchange.hpp"

#include <fmt/format.h>

#include "core/json_text.hpp"
#include "remote/reply_json.hpp"

namespace kestrune::remote {

std::string send_error_text(const std::string& url, const Error& error) {
    return fmt::format("error sending request for url ({}): {}", url, error.text());
}

std::expected<nlohmann::json, std::string> exchange_json(ServiceApi& api, const std::string& url,
                                                         const nlohmann::json& body, const ExchangeTexts& texts) {
    auto client = api.client();
    if (!client) return std::unexpected(client.error().text());
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = json_text(body);  // a JSON object keeps its keys sorted
    auto reply = (*client)->send(request);
    if (!reply) return std::unexpected(fmt::format("{}{}", texts.send_phrase, send_error_text(url, reply.error())));

    // A reply counts as sent once its head has arrived, so its body may be only a part; parsing
    // that would report bad JSON instead of the real cause.
    if (reply->body_error)
        return std::unexpected(
            fmt::format("{}error reading a body from connection: {}", texts.read_phrase, *reply->body_error));
    auto parsed = parse_reply(reply->body);
    if (!parsed)
        return std::unexpected(fmt::format("{}error decoding response body: {}", texts.read_phrase, parsed.error().text()));

    nlohmann::json& value = parsed->value;
    // The body is already parsed here, so a 502 with an HTML page ends above as a decoding error
    // and never reaches the refused text.
    if (reply->status >= 200 && reply->status <= 299) return std::move(value);
    if (value.is_object()) {
        auto error = value.find("error");
        if (error != value.end() && error->is_string()) return std::unexpected(error->get<std::string>());
    }
    return std::unexpected(std::string(texts.refused));
}

}  // namespace kestrune::remote
