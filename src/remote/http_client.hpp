// The HTTP client: one per process for the service API (and the update
// check), safe for concurrent calls. Cookies live in memory for the client's
// life and are shared by every call; DNS answers and TLS sessions are shared
// too, and open connections are kept on a small set of reused transfer
// handles. Every request carries "Accept: */*" and no User-Agent.
//
//   auto client = HttpClient::build({});
//   auto reply = (*client)->send({.method = "GET", .url = url, .max_body_bytes = 1 << 20});
//   if (!reply) ...               // no reply head: connect, send or head failed
//   if (reply->body_error) ...    // head arrived, body did not (time-out, cut, too large)
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "remote/proxy_rules.hpp"

namespace kestrune::remote {

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpRequest {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;             // absolute http:// or https:// URL
    // Sent in this order after the default header, an empty value too. A
    // value holding a line break or NUL is refused before anything is sent.
    std::vector<HttpHeader> headers;
    std::string body;  // POST only, sent exactly as given
    // A longer reply body is not kept: the reply comes back with body_error.
    std::size_t max_body_bytes = 16 * 1024 * 1024;
    // 0: a 3xx reply is the answer. Otherwise up to this many redirects are
    // followed, never from https to http.
    int max_redirects = 0;
};

struct HttpReply {
    long status = 0;
    std::vector<HttpHeader> headers;  // of the final reply, as received
    std::string body;
    // Set when the reply's head arrived but its body could not be read whole;
    // `body` then holds what came.
    std::optional<std::string> body_error;

    // The first header of that name, compared without regard to case.
    std::optional<std::string_view> header(std::string_view name) const;
};

struct HttpClientOptions {
    // From the start of the connection until the whole body has been read.
    std::chrono::milliseconds total_timeout = std::chrono::seconds(30);
    // Absent: the system's proxy settings, read when the client is built.
    std::optional<ProxySettings> proxies;
    // Absent: the system's trusted roots. Tests name a bundle of their own.
    std::optional<std::string> trust_store_file;
};

class HttpClient {
public:
    // Fails with the reason the transfer library could not be set up.
    static Result<std::unique_ptr<HttpClient>> build(HttpClientOptions options);

    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The reply, or the transfer library's description of why no reply head
    // arrived (refused connection, TLS failure, time-out before the head).
    Result<HttpReply> send(const HttpRequest& request);

private:
    struct State;
    explicit HttpClient(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace kestrune::remote
