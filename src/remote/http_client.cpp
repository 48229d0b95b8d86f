#include "remote/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>

#include <fmt/format.h>

namespace kestrune::remote {

namespace {

#if defined(KESTRUNE_TLS_SCHANNEL)
constexpr curl_sslbackend kTlsBackend = CURLSSLBACKEND_SCHANNEL;
#else
constexpr curl_sslbackend kTlsBackend = CURLSSLBACKEND_OPENSSL;
#endif

// libcurl's global set-up, once per process and never undone (threads may
// still be transferring when the process ends).
Status global_init() {
    static const Status status = []() -> Status {
        CURLsslset chosen = curl_global_sslset(kTlsBackend, nullptr, nullptr);
        if (chosen != CURLSSLSET_OK && chosen != CURLSSLSET_TOO_LATE)
            return fail("the transfer library lacks the chosen TLS backend");
        if (CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
            return fail(curl_easy_strerror(code));
        return {};
    }();
    return status;
}

struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;

struct ShareCleanup {
    void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};

struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

bool safe_header_text(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

struct SchemeAndHost {
    std::string scheme;
    std::string host;
};

std::optional<SchemeAndHost> scheme_and_host(const std::string& url) {
    std::unique_ptr<CURLU, UrlCleanup> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
    char* scheme = nullptr;
    char* host = nullptr;
    std::optional<SchemeAndHost> out;
    if (curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK)
        out = SchemeAndHost{scheme, host};
    curl_free(scheme);
    curl_free(host);
    return out;
}

// What the callbacks gather during one transfer.
struct Transfer {
    HttpReply reply;
    std::size_t max_body_bytes = 0;
    bool head_complete = false;
    bool body_too_large = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    if (transfer.reply.body.size() + bytes > transfer.max_body_bytes) {
        transfer.body_too_large = true;
        return 0;  // ends the transfer with a write error
    }
    transfer.reply.body.append(data, bytes);
    return bytes;
}

// Called once per head line. A status line starts a new head (informational
// replies and redirects come before the final one); the blank line ends it.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        transfer.reply.headers.clear();
        transfer.head_complete = false;
        std::size_t space = line.find(' ');
        transfer.reply.status = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
    } else if (line.empty()) {
        transfer.head_complete = transfer.reply.status >= 200;
    } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        transfer.reply.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
    }
    return bytes;
}

}  // namespace

std::optional<std::string_view> HttpReply::header(std::string_view name) const {
    for (const auto& header : headers)
        if (equal_ignoring_case(header.name, name)) return header.value;
    return std::nullopt;
}

struct HttpClient::State {
    HttpClientOptions options;
    ProxySettings proxies;
    // Declared before the share: cleaning the share up still takes its lock.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;
    std::unique_ptr<CURLSH, ShareCleanup> share;

    // Idle transfer handles. libcurl keeps open connections per handle (a
    // connection cache shared between threads is not safe in this libcurl),
    // so reusing handles is what reuses connections.
    std::mutex idle_mutex;
    std::vector<EasyHandle> idle;
    static constexpr std::size_t kMaxIdle = 4;

    EasyHandle take_handle() {
        {
            std::lock_guard lock(idle_mutex);
            if (!idle.empty()) {
                EasyHandle handle = std::move(idle.back());
                idle.pop_back();
                curl_easy_reset(handle.get());  // keeps its open connections
                return handle;
            }
        }
        return EasyHandle(curl_easy_init());
    }

    void give_back(EasyHandle handle) {
        std::lock_guard lock(idle_mutex);
        if (idle.size() < kMaxIdle) idle.push_back(std::move(handle));
    }

    ~State() { idle.clear(); }  // every handle is gone before the share goes
};

namespace {

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(user)->at(data).lock();
}

void unlock_share(CURL*, curl_lock_data data, void* user) {
    static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(user)->at(data).unlock();
}

}  // namespace

HttpClient::HttpClient(std::unique_ptr<State> state) : state_(std::move(state)) {}
HttpClient::~HttpClient() = default;

Result<std::unique_ptr<HttpClient>> HttpClient::build(HttpClientOptions options) {
    if (Status ready = global_init(); !ready) return fail(ready.error());
    auto state = std::make_unique<State>();
    state->share.reset(curl_share_init());
    if (!state->share) return fail("the transfer library could not make a share handle");
    CURLSH* share = state->share.get();
    bool shared = curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock_share) == CURLSHE_OK &&
                  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock_share) == CURLSHE_OK &&
                  curl_share_setopt(share, CURLSHOPT_USERDATA, &state->share_locks) == CURLSHE_OK &&
                  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) == CURLSHE_OK &&
                  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
                  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
    if (!shared) return fail("the transfer library refused the shared cookie, DNS and TLS session store");
    state->proxies = options.proxies ? *options.proxies : system_proxy_settings();
    state->options = std::move(options);
    return std::unique_ptr<HttpClient>(new HttpClient(std::move(state)));
}

Result<HttpReply> HttpClient::send(const HttpRequest& request) {
    if (request.method != "GET" && request.method != "POST") return fail("unsupported method " + request.method);
    for (const auto& header : request.headers)
        if (!safe_header_text(header.name) || !safe_header_text(header.value) || header.name.empty())
            return fail(fmt::format("refused header `{}`: a line break or NUL in it", header.name));
    auto target = scheme_and_host(request.url);
    if (!target) return fail("builder error: not an absolute URL");

    EasyHandle handle = state_->take_handle();
    if (!handle) return fail("the transfer library could not make a transfer handle");
    CURL* easy = handle.get();

    // "Expect:" keeps libcurl from waiting for a 100 Continue on large bodies.
    std::unique_ptr<curl_slist, SlistFree> headers;
    auto add_header = [&](const std::string& line) {
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown) {
            (void)headers.release();
            headers.reset(grown);
        }
        return grown != nullptr;
    };
    bool listed = true;
    for (const auto& header : request.headers) {
        // libcurl reads "name:" with nothing after it as "do not send"; "name;" sends it empty.
        bool blank = header.value.find_first_not_of(" \t") == std::string::npos;
        listed = listed && add_header(blank ? header.name + ";" : header.name + ": " + header.value);
    }
    listed = listed && add_header("Expect:");
    if (!listed) return fail("out of memory while listing the request headers");

    Transfer transfer;
    transfer.max_body_bytes = request.max_body_bytes;
    std::array<char, CURL_ERROR_SIZE> error_text{};
    std::optional<std::string> proxy = proxy_for(state_->proxies, target->scheme, target->host);
    const bool secure = equal_ignoring_case(target->scheme, "https");

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SHARE, state_->share.get());
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // the cookie engine, in memory only
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(state_->options.total_timeout.count()));
    // Our rules alone decide: set, these two keep libcurl from reading the
    // proxy variables and NO_PROXY of the environment itself.
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy ? proxy->c_str() : "");
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    // A proxy's answer to CONNECT is not the reply: kept from the head callback,
    // a tunnel that fails after it would pass for a reply whose body broke.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (state_->options.trust_store_file) curl_easy_setopt(easy, CURLOPT_CAINFO, state_->options.trust_store_file->c_str());
    if (request.max_redirects > 0) {
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(request.max_redirects));
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    if (request.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text.data());

    CURLcode code = curl_easy_perform(easy);
    // The handle must not point at this call's header list or buffers later.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    state_->give_back(std::move(handle));

    if (code == CURLE_OK) return std::move(transfer.reply);
    std::string description = error_text[0] ? std::string(error_text.data()) : curl_easy_strerror(code);
    if (transfer.body_too_large) {
        transfer.reply.body_error = fmt::format("reply body larger than {} bytes", request.max_body_bytes);
        return std::move(transfer.reply);
    }
    // A redirect's head does not count: the failure may be on the way to its target.
    bool redirecting = request.max_redirects > 0 && transfer.reply.status >= 300 && transfer.reply.status < 400;
    if (transfer.head_complete && !redirecting) {
        transfer.reply.body_error = std::move(description);
        return std::move(transfer.reply);
    }
    return fail(std::move(description));
}

}  // namespace kestrune::remote
