// A loopback stand-in of the service's API (a test program's part, never the
// product's): sign-in with one accepted code, device registration and the
// signed telemetry upload, with canned answers. It records every request and
// checks each telemetry signature with the device secret it was given.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "remote/loopback_server.hpp"

namespace kestrune::testing {

struct StubAnswers {
    std::string code = "123456";                      // the one-time code accepted
    std::string error_message = "Invalid code";       // the "error" text of every refusal
    nlohmann::json entitlements = nlohmann::json::array({"ask", "export"});
    nlohmann::json search_endpoints = {
        {"search", {{"name", "Web search"}, {"status", "active"}, {"urlTemplate", "https://search.test/?q={query}"}}}};
    std::set<std::string> failing;  // endpoints ("auth/createAuthSession", ...) that answer 500 with the error
    std::chrono::milliseconds delay{0};  // before each answer, so that tests can make calls overlap
    // Endpoints answered with a set status and body text instead of the stand-in's own answer.
    std::map<std::string, std::pair<int, std::string>> canned;
};

struct RecordedRequest {
    std::string endpoint;                        // "device/register"
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
    std::optional<bool> signature_valid;  // telemetry only
};

class ServiceStub {
public:
    explicit ServiceStub(StubAnswers answers = {});
    // Binds to `port` (0: any free port) and serves until destroyed.
    void start(int port = 0);

    std::string base_url() const;  // "http://127.0.0.1:{port}/api/"
    int port() const { return server_.port(); }
    std::vector<RecordedRequest> requests() const;
    // Secrets the stand-in accepted, by device id.
    std::map<std::string, std::string> devices() const;
    void set_answers(StubAnswers answers);
    // Answers `endpoint` with `status` and `body` from now on; no reply: its own answer again.
    void set_canned(const std::string& endpoint, std::optional<std::pair<int, std::string>> reply);
    // Called for every request taken, after it is recorded.
    void on_request(std::function<void(const RecordedRequest&)> listener);

private:
    void handle(const std::string& endpoint, const httplib::Request& request, httplib::Response& response);

    mutable std::mutex mutex_;
    StubAnswers answers_;
    std::vector<RecordedRequest> requests_;
    std::function<void(const RecordedRequest&)> listener_;
    std::set<std::string> unauth_sessions_;
    std::set<std::string> auth_sessions_;
    std::map<std::string, std::string> devices_;
    int issued_ = 0;
    LoopbackServer server_;
};

// HMAC-SHA256 of "{timestamp}.{nonce}.{body}" keyed with the secret, as lower-case hex.
std::string telemetry_signature(const std::string& secret, const std::string& timestamp, const std::string& nonce,
                                const std::string& body);

}  // namespace kestrune::testing
