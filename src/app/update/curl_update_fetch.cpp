/*
 * Performs one blocking GET per call, each on a fresh easy handle, and collects the body through a
 * write callback. The callback and the transfer share a sink on the stack of the call, which holds
 * the reply and its limit. A reply that breaks the limit comes back as a value with its flag set,
 * not as an error, so callers must look at the flag before using the body.
 */
#include "app/update/curl_update_fetch.hpp"

#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace kestrune {

namespace {

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct Sink {
    FetchedReply* reply;
    std::size_t limit;
};

std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t length = size * count;
    // The body never exceeds the limit, so the subtraction cannot wrap; with limit 10 and 8 bytes
    // held, a chunk of 3 is refused whole.
    if (length > sink->limit - sink->reply->body.size()) {
        sink->reply->over_limit = true;
        return 0;  // stops the transfer
    }
    sink->reply->body.append(data, length);
    return length;
}

}  // namespace

Result<FetchedReply> CurlUpdateFetch::get(const std::string& url, std::size_t limit) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, EasyCleanup> handle(curl_easy_init());
    if (!handle) return fail("the HTTP client could not be set up");
    FetchedReply reply;
    Sink sink{&reply, limit};
    char error[CURL_ERROR_SIZE] = {};
    CURL* easy = handle.get();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for timeouts, which is needed in a process with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);

    const CURLcode code = curl_easy_perform(easy);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.status);
    // An announced length over the limit stops the transfer before the body.
    if (code == CURLE_FILESIZE_EXCEEDED) reply.over_limit = true;
    // Tested before the result code, since the callback's refusal also makes libcurl report a
    // write error.
    if (reply.over_limit) return reply;
    if (code != CURLE_OK) return fail(error[0] != '\0' ? error : curl_easy_strerror(code));
    return reply;
}

}  // namespace kestrune
