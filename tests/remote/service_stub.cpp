/*
 * Plays the remote service in memory: it opens sessions, registers devices and checks signed
 * telemetry. The constructor routes the endpoints to handle(), where each step issues an id that
 * the next must present, and the secret given at registration later verifies the uploads.
 * StubAnswers can delay, fail or replace replies. One mutex guards the answers, records, sessions
 * and devices, because requests arrive on server threads while a test reads or changes them.
 */
#include "remote/service_stub.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <thread>
#include <cctype>

namespace kestrune::testing {

using nlohmann::json;

namespace {

// An endpoint added here also needs its own branch in handle(); without one it would be treated as
// telemetry.
constexpr const char* kEndpoints[] = {"auth/createUnauthSession", "auth/createAuthSession", "device/register",
                                      "device/telemetry"};

const json kPayload = json::parse(R"({
  "Identity": {"id": "id-1", "status": "VERIFIED", "email": "user@example.test",
               "createdAt": "2024-05-01T10:00:00Z", "updatedAt": "2024-05-01T10:00:00Z"},
  "Accounts": [{"id": "acc-1", "ownerId": "id-1", "type": "PERSONAL", "status": "ACTIVE",
                "membersUsed": 1, "membersMax": 1, "devicesUsed": 1, "devicesMax": 3,
                "entitlements": ["ask"], "createdAt": "2024-05-01T10:00:00Z", "updatedAt": "2024-05-01T10:00:00Z"}],
  "Active": null
})");

std::string lower(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

void answer(httplib::Response& response, int status, const json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

// Gives an empty string when the member is missing or no string, or when the body is no object,
// which includes a body that failed to parse. Callers therefore need no parse check of their own.
std::string text_member(const json& body, const char* key) {
    if (body.is_object() && body.contains(key) && body[key].is_string()) return body[key].get<std::string>();
    return {};
}

}  // namespace

// HMAC-SHA256 keyed with the secret's text as it stands, returned as 64 lower-case hex digits. The
// tests call it too, to recompute what the client sent.
std::string telemetry_signature(const std::string& secret, const std::string& timestamp, const std::string& nonce,
                                const std::string& body) {
    std::string message = timestamp + "." + nonce + "." + body;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0x3C becomes "3" and then "c".
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0x0F]);
    }
    return out;
}

ServiceStub::ServiceStub(StubAnswers answers) : answers_(std::move(answers)) {
    for (const char* endpoint : kEndpoints) {
        std::string name = endpoint;
        // The handler outlives the loop, so it keeps its own copy of the name. It also holds this,
        // so the stub must stay at its address while the server runs.
        server_.http().Post("/api/" + name, [this, name](const httplib::Request& request, httplib::Response& response) {
            handle(name, request, response);
        });
    }
}

void ServiceStub::start(int port) { server_.start(port); }

std::string ServiceStub::base_url() const { return server_.url("/api/"); }

std::vector<RecordedRequest> ServiceStub::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::map<std::string, std::string> ServiceStub::devices() const {
    std::lock_guard lock(mutex_);
    return devices_;
}

void ServiceStub::set_answers(StubAnswers answers) {
    std::lock_guard lock(mutex_);
    answers_ = std::move(answers);
}

// An empty reply removes the canned one and brings back the normal behaviour of that endpoint.
void ServiceStub::set_canned(const std::string& endpoint, std::optional<std::pair<int, std::string>> reply) {
    std::lock_guard lock(mutex_);
    if (reply) answers_.canned[endpoint] = std::move(*reply);
    else answers_.canned.erase(endpoint);
}

// The listener runs while handle() holds the mutex, before the request is recorded and answered,
// so a slow one holds up other requests.
void ServiceStub::on_request(std::function<void(const RecordedRequest&)> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void ServiceStub::handle(const std::string& endpoint, const httplib::Request& request, httplib::Response& response) {
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(mutex_);
        // Copied out so that the sleep happens without the lock; otherwise delayed requests would
        // wait in line instead of overlapping.
        delay = answers_.delay;
    }
    std::this_thread::sleep_for(delay);
    std::lock_guard lock(mutex_);
    RecordedRequest record{endpoint, {}, request.body, std::nullopt};
    for (const auto& [name, value] : request.headers) record.headers[lower(name)] = value;
    // Parsing without exceptions: a bad body becomes a discarded value, and the request is still
    // recorded.
    json body = json::parse(request.body, nullptr, false);
    const json refusal = {{"error", answers_.error_message}};

    // Moves the record away, so it must be the last step of a branch, with signature_valid already
    // set. Recording before answering lets a client that has its reply find the request.
    auto finish = [&](int status, const json& reply) {
        if (listener_) listener_(record);
        requests_.push_back(std::move(record));
        answer(response, status, reply);
    };
    // A failing endpoint wins over a canned reply, and both return before any id is issued or
    // session stored.
    if (answers_.failing.contains(endpoint)) return finish(500, refusal);
    if (const auto canned = answers_.canned.find(endpoint); canned != answers_.canned.end()) {
        const auto [status, text] = canned->second;
        if (listener_) listener_(record);
        requests_.push_back(std::move(record));
        response.status = status;
        response.set_content(text, "application/json");
        return;
    }

    if (endpoint == "auth/createUnauthSession") {
        std::string id = "unauth-" + std::to_string(++issued_);
        unauth_sessions_.insert(id);
        return finish(200, {{"success", true}, {"status", 200}, {"body", {{"unauthSessionID", id}, {"DUMBFUCKERY", "42"}}}});
    }
    if (endpoint == "auth/createAuthSession") {
        if (text_member(body, "code") != answers_.code || !unauth_sessions_.contains(text_member(body, "unauthSessionID")))
            return finish(401, refusal);
        std::string id = "auth-" + std::to_string(++issued_);
        auth_sessions_.insert(id);
        return finish(200, {{"success", true}, {"status", 200}, {"body", {{"authSessionID", id}, {"payload", kPayload}}}});
    }
    if (endpoint == "device/register") {
        std::string secret = text_member(body, "deviceSecret");
        // The empty check also covers a missing deviceSecret, which text_member() turns into an
        // empty string.
        if (!auth_sessions_.contains(text_member(body, "authSessionID")) || secret.empty()) return finish(401, refusal);
        std::string id = "device-" + std::to_string(++issued_);
        devices_[id] = secret;
        return finish(200, {{"success", true}, {"body", {{"deviceId", id}}}});
    }
    // device/telemetry
    auto header = [&](const char* name) {
        auto found = record.headers.find(name);
        return found == record.headers.end() ? std::string() : found->second;
    };
    auto device = devices_.find(header("x-device-id"));
    std::string expected = device == devices_.end()
                               ? std::string()
                               : telemetry_signature(device->second, header("x-timestamp"), header("x-nonce"), request.body);
    std::string given = header("x-signature");
    // An unknown device leaves expected empty. Without the first test, a request with no signature
    // would then match it, empty against empty. The sizes must agree before the comparison, which
    // reads given.size() bytes from both.
    record.signature_valid = !expected.empty() && expected.size() == given.size() &&
                             CRYPTO_memcmp(expected.data(), given.data(), given.size()) == 0;
    if (!*record.signature_valid) return finish(403, refusal);
    return finish(200, {{"success", true},
                        {"status", 200},
                        {"body", {{"entitlements", answers_.entitlements}, {"searchEndpoints", answers_.search_endpoints}}}});
}

}  // namespace kestrune::testing
