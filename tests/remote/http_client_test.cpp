/*
 * Runs the HTTP client against real servers on the loopback address, plain, TLS, proxy or raw
 * capture. The main rule under test is where a failure shows up: with no reply head from the
 * service, send itself returns an error, while a failure after the head gives a reply that has its
 * status and a body_error. Handlers are registered before start, because from then on the server
 * works on its own thread. Each test builds its own client, since cookies, proxies, trust store
 * and time limit belong to the client.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fakes/scoped_env.hpp"
#include "fakes/temp_dir.hpp"
#include "remote/http_client.hpp"
#include "remote/loopback_server.hpp"
#include "remote/raw_capture_server.hpp"
#include "remote/test_ca.hpp"

namespace kestrune::remote {
namespace {

using testing::LoopbackServer;
using ::testing::HasSubstr;

// Proxy settings that are present but empty name no proxy, so requests go straight to the loopback
// server. Tests that need a proxy or a trust store start from these options and fill in one field.
HttpClientOptions direct(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    HttpClientOptions options;
    options.total_timeout = timeout;
    options.proxies = ProxySettings{};
    return options;
}

std::unique_ptr<HttpClient> client_with(HttpClientOptions options) {
    auto client = HttpClient::build(std::move(options));
    // The text after << is only evaluated when the check fails, so error() isn't called on a
    // client that was built. Other checks below rely on the same thing.
    EXPECT_TRUE(client) << client.error().text();
    return std::move(*client);
}

// Leaves the method at its default, which has to be GET for the handlers registered with Get to
// answer.
HttpRequest get(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    return request;
}

TEST(HttpClient, CookiesGoBackOnLaterCallsOfTheSameClientOnly) {
    LoopbackServer server;
    server.http().Get("/set", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "session=abc; Path=/; HttpOnly");
        res.set_content("{}", "application/json");
    });
    server.http().Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
        // Sends the request's Cookie header back as the body. A missing header reads as an empty
        // string, so an empty body means that no cookie was sent.
        res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    server.start();

    auto first = client_with(direct());
    ASSERT_TRUE(first->send(get(server.url("/set"))));
    auto again = first->send(get(server.url("/echo")));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, "session=abc");

    // Another thread of the same client sees the cookie too.
    std::string from_thread;
    // The thread is joined within the same statement, so from_thread is complete before it is
    // compared.
    std::thread([&] { from_thread = first->send(get(server.url("/echo")))->body; }).join();
    EXPECT_EQ(from_thread, "session=abc");

    // The server is the same one as before, so an empty echo shows that the cookie lived in the
    // first client and nowhere shared.
    auto fresh = client_with(direct());
    auto after_restart = fresh->send(get(server.url("/echo")));
    ASSERT_TRUE(after_restart);
    EXPECT_EQ(after_restart->body, "");
}

TEST(HttpClient, StatusHeadersAndBodyComeBackWhateverTheStatus) {
    LoopbackServer server;
    server.http().Post("/fail", [](const httplib::Request& req, httplib::Response& res) {
        res.status = 503;
        res.set_content("<html>" + req.body + "</html>", "text/html; charset=utf-8");
    });
    server.start();

    auto client = client_with(direct());
    HttpRequest request;
    request.method = "POST";
    request.url = server.url("/fail");
    request.body = "down";
    auto reply = client->send(request);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 503);
    EXPECT_EQ(reply->body, "<html>down</html>");
    // The server set this header as Content-Type; asking in capitals checks that the lookup
    // ignores case.
    EXPECT_EQ(reply->header("CONTENT-TYPE"), "text/html; charset=utf-8");
    EXPECT_FALSE(reply->body_error);
}

TEST(HttpClient, TimeOutBeforeTheHeadIsASendErrorAndDuringTheBodyABodyError) {
    LoopbackServer server;
    server.http().Get("/late-head", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        res.set_content("{}", "application/json");
    });
    server.http().Get("/late-body", [](const httplib::Request&, httplib::Response& res) {
        // Sending in chunks lets the head and the five bytes {"a": leave before the pause, so the
        // time runs out while the body is still open. Setting the content in one go would delay
        // the head as well and repeat the first case.
        res.set_chunked_content_provider("application/json", [](std::size_t, httplib::DataSink& sink) {
            sink.write("{\"a\":", 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            sink.done();
            return true;
        });
    });
    server.start();

    // The limit covers the whole call, body included. At 300 ms against pauses of 1500 ms, both
    // calls run out of time well before the server goes on.
    auto client = client_with(direct(std::chrono::milliseconds(300)));
    auto head = client->send(get(server.url("/late-head")));
    ASSERT_FALSE(head);
    EXPECT_THAT(head.error().text(), HasSubstr("timed out"));

    auto body = client->send(get(server.url("/late-body")));
    // The head arrived in time, so this is a reply with its status, and the time-out is found in
    // body_error.
    ASSERT_TRUE(body) << body.error().text();
    EXPECT_EQ(body->status, 200);
    ASSERT_TRUE(body->body_error);
    EXPECT_THAT(*body->body_error, HasSubstr("timed out"));
}

TEST(HttpClient, BodyOverTheCapIsNotKept) {
    LoopbackServer server;
    server.http().Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(100000, 'x'), "application/octet-stream");
    });
    server.start();

    auto client = client_with(direct());
    HttpRequest request = get(server.url("/big"));
    // The cap is far below the 100000 bytes served, so the read must break off. The call still
    // succeeds as a reply; the kept part may hold anything up to the cap, and body_error marks it
    // as incomplete.
    request.max_body_bytes = 1000;
    auto capped = client->send(request);
    ASSERT_TRUE(capped);
    ASSERT_TRUE(capped->body_error);
    EXPECT_EQ(*capped->body_error, "reply body larger than 1000 bytes");
    EXPECT_LE(capped->body.size(), 1000u);

    // The cap is inclusive: a body of exactly 100000 bytes under a cap of 100000 is whole and has
    // no error.
    request.max_body_bytes = 100000;
    auto exact = client->send(request);
    ASSERT_TRUE(exact);
    EXPECT_FALSE(exact->body_error);
    EXPECT_EQ(exact->body.size(), 100000u);
}

TEST(HttpClient, RedirectsAreAnswersUnlessAskedToFollow) {
    LoopbackServer server;
    server.http().Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/here", 302); });
    server.http().Get("/here", [](const httplib::Request&, httplib::Response& res) { res.set_content("here", "text/plain"); });
    server.start();

    auto client = client_with(direct());
    // With max_redirects left alone, the 302 itself is the answer and /here is not fetched.
    auto answer = client->send(get(server.url("/moved")));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 302);

    HttpRequest follow = get(server.url("/moved"));
    // One hop is needed here, so a limit of 3 leaves room.
    follow.max_redirects = 3;
    auto followed = client->send(follow);
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->status, 200);
    EXPECT_EQ(followed->body, "here");
}

TEST(HttpClient, HeaderTextWithALineBreakIsRefusedBeforeSending) {
    // Atomic because the handler counts on a server thread while the test thread reads.
    std::atomic<int> requests{0};
    LoopbackServer server;
    server.http().Get("/", [&](const httplib::Request&, httplib::Response&) { ++requests; });
    server.start();

    auto client = client_with(direct());
    // Covers a break in the value, a break in the name and a NUL. Sent as it is, the first would
    // put x-evil on a line of its own, as a second header. The NUL text needs its explicit length
    // of 3, or the string would end after the a.
    for (HttpHeader header : {HttpHeader{"x-device-id", "a\r\nx-evil: 1"}, HttpHeader{"x\nname", "v"},
                              HttpHeader{"x-id", std::string("a\0b", 3)}}) {
        HttpRequest request = get(server.url("/"));
        request.headers = {header};
        auto reply = client->send(request);
        ASSERT_FALSE(reply);
        EXPECT_THAT(reply.error().text(), HasSubstr("a line break or NUL"));
    }
    // Refusing is not enough: the count shows that no request reached the server in any of the
    // three rounds.
    EXPECT_EQ(requests, 0);
}

// libcurl drops a header whose value is empty unless it is asked for in its
// own way; an empty device id must still go out as an empty header.
TEST(HttpClient, HeadersGoOutInOrderEvenWhenEmpty) {
    // Keeps the request head as raw text, so the order and the exact spelling of an empty header
    // can be compared.
    testing::RawCaptureServer server("{}");
    auto client = client_with(direct());
    HttpRequest request = get(server.base_url());
    request.headers = {{"x-first", "1"}, {"x-empty", ""}, {"x-last", "2"}};
    ASSERT_TRUE(client->send(request));
    ASSERT_EQ(server.requests().size(), 1u);
    std::string head = server.requests()[0].head;
    // The three lines are matched as one run, so a changed order, a header in between or a blank
    // after x-empty: would fail.
    EXPECT_THAT(head, HasSubstr("\r\nx-first: 1\r\nx-empty:\r\nx-last: 2")) << head;
}

TEST(HttpClient, ConcurrentCallsShareOneClient) {
    LoopbackServer server;
    server.http().Get("/n", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_param_value("i"), "text/plain");
    });
    server.start();

    auto client = client_with(direct());
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                // Each call has its own id: i stays below 100, so thread 3 and call 7 give 307 and
                // no two threads overlap. A reply handed to the wrong caller would carry another
                // id and not be counted, and only 6 times 10 right answers make 60.
                std::string id = std::to_string(t * 100 + i);
                auto reply = client->send(get(server.url("/n?i=" + id)));
                if (reply && reply->body == id) ++right;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(right, 60);
}

TEST(HttpClient, ProxyFromTheSettingsCarriesTheRequest) {
    LoopbackServer proxy;
    std::string seen_target;
    // The pattern matches any target, because the path seen by a proxy is a whole URL and not a
    // path such as /api/x.
    proxy.http().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        seen_target = req.path;  // a proxy gets the absolute form
        res.set_content("via proxy", "text/plain");
    });
    proxy.start();

    HttpClientOptions options = direct();
    options.proxies->http = proxy.origin();
    auto client = client_with(options);
    // The client's own rules decide alone: libcurl's reading of NO_PROXY
    // would send this request around the proxy.
    testing::ScopedEnv no_proxy("NO_PROXY", "service.invalid");
    testing::ScopedEnv lower_no_proxy("no_proxy", "service.invalid");
    // Names under .invalid are reserved and never resolve, so a reply can only have come by way of
    // the proxy.
    auto reply = client->send(get("http://service.invalid/api/x"));
    ASSERT_TRUE(reply) << reply.error().text();
    EXPECT_EQ(reply->body, "via proxy");
    EXPECT_EQ(seen_target, "http://service.invalid/api/x");
}

// An https request through a proxy: the proxy's answer to CONNECT is not the
// service's reply, so a tunnel that is refused, or that closes before the
// service answers, is a failed send and not a reply with a broken body.
TEST(HttpClient, AProxyTunnelThatFailsIsASendError) {
    // With 200 the tunnel opens and is closed before the service says anything; with 407 the proxy
    // refuses to open it. In neither case may the proxy's own status be returned as the reply's.
    for (int tunnel_status : {200, 407}) {
        testing::RawCaptureServer proxy("", tunnel_status);  // answers CONNECT, then closes
        HttpClientOptions options = direct();
        // The proxy for https targets is itself addressed over plain http; only the traffic inside
        // the tunnel would be TLS.
        options.proxies->https = "http://127.0.0.1:" + std::to_string(proxy.port());
        auto client = client_with(options);
        auto reply = client->send(get("https://service.invalid/api/x"));
        EXPECT_FALSE(reply) << tunnel_status << ": status " << reply->status << ", body error "
                            << reply->body_error.value_or("none");
        // Exactly one request means that the client did not try the tunnel again, and it guards
        // the index on the next line. The CONNECT line must name port 443, which the URL leaves
        // out.
        ASSERT_EQ(proxy.requests().size(), 1u);
        EXPECT_TRUE(proxy.requests()[0].head.starts_with("CONNECT service.invalid:443 ")) << proxy.requests()[0].head;
    }
}

TEST(HttpClient, TlsTrustsTheSystemRootsOrTheGivenStoreOnly) {
    // Declared before the server, so the directory with the certificate files is removed only
    // after the server has stopped.
    testing::TempDir dir;
    auto certificates = testing::make_test_certificates(dir.path());
    LoopbackServer server(certificates.certificate_file, certificates.key_file);
    server.http().Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });
    server.start();

    // Both clients ask the same server with the same certificate, so only the trust store can
    // change the outcome. The test authority is not among the system's roots, and the first call
    // must fail on the certificate.
    auto system_roots = client_with(direct());
    auto refused = system_roots->send(get(server.url("/")));
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error().text(), HasSubstr("certificate"));

    HttpClientOptions options = direct();
    options.trust_store_file = certificates.ca_file;
    auto test_store = client_with(options);
    auto accepted = test_store->send(get(server.url("/")));
    ASSERT_TRUE(accepted) << accepted.error().text();
    EXPECT_EQ(accepted->body, "secure");
}

TEST(HttpClient, NoReplyAtAllIsASendError) {
    auto client = client_with(direct());
    // Starting and then stopping a server yields a port that was free a moment ago and has no
    // listener now, so the connection fails without relying on a fixed port number.
    LoopbackServer closed;
    closed.start();
    std::string url = closed.url("/");
    closed.http().stop();
    auto reply = client->send(get(url));
    ASSERT_FALSE(reply);
    EXPECT_FALSE(reply.error().text().empty());
}

}  // namespace
}  // namespace kestrune::remote
