// The maker's API as the calls see it: the base address that every endpoint
// is joined to, and the one HTTP client, built when a call first sends.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "remote/http_client.hpp"

namespace kestrune::remote {

class ServiceApi {
public:
    // `base_url` is absolute and ends in "/" ("https://host/api/"), so that
    // relative endpoints land below its path.
    explicit ServiceApi(std::string base_url, HttpClientOptions options = {});

    // The endpoint ("device/register") resolved against the base as a
    // relative reference; the error is the URL parser's description.
    Result<std::string> join(std::string_view endpoint) const;

    // The client, built on first use; the error is "Failed to build HTTP
    // client". A failed build is tried again by the next call.
    Result<HttpClient*> client();

private:
    std::string base_url_;
    HttpClientOptions options_;
    std::mutex client_mutex_;
    std::unique_ptr<HttpClient> client_;
};

}  // namespace kestrune::remote
