#include "remote/service_api.hpp"

#include <curl/curl.h>

namespace kestrune::remote {

namespace {

struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

}  // namespace

ServiceApi::ServiceApi(std::string base_url, HttpClientOptions options)
    : base_url_(std::move(base_url)), options_(std::move(options)) {}

Result<std::string> ServiceApi::join(std::string_view endpoint) const {
    std::unique_ptr<CURLU, UrlCleanup> url(curl_url());
    if (!url) return fail("out of memory");
    if (CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, base_url_.c_str(), 0); code != CURLUE_OK)
        return fail(std::string("Invalid KESTRUNE_API_URL: ") + curl_url_strerror(code));
    // Setting a relative URL on a parsed one resolves it as a reference.
    std::string reference(endpoint);
    if (CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), 0); code != CURLUE_OK)
        return fail(curl_url_strerror(code));
    char* joined = nullptr;
    if (CURLUcode code = curl_url_get(url.get(), CURLUPART_URL, &joined, 0); code != CURLUE_OK)
        return fail(curl_url_strerror(code));
    std::string out(joined);
    curl_free(joined);
    return out;
}

Result<HttpClient*> ServiceApi::client() {
    std::lock_guard lock(client_mutex_);
    if (!client_) {
        auto built = HttpClient::build(options_);
        if (!built) return fail("Failed to build HTTP client", built.error());
        client_ = std::move(*built);
    }
    return client_.get();
}

}  // namespace kestrune::remote
