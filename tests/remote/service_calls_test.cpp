/*
 * Runs the service calls (sign-in in two steps, device registration, telemetry upload) over
 * loopback HTTP and checks their results, the stored entries and what was sent. A call takes the
 * ids it needs from the sandboxed credential store and saves those in the reply, so a test either
 * makes the calls in order or seeds the entries with store(). RawCaptureServer shows the exact
 * bytes sent, LoopbackServer gives replies chosen per case, and ServiceStub behaves like a service
 * that remembers its sessions and devices.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <ranges>
#include <sstream>
#include <thread>

#include "core/utf16.hpp"
#include "database/preferences/preferences.hpp"
#include "fakes/quiet_init.hpp"
#include "fakes/storage_sandbox.hpp"
#include "remote/commands.hpp"
#include "remote/raw_capture_server.hpp"
#include "remote/send_telemetry.hpp"
#include "remote/service_stub.hpp"

namespace kestrune::remote {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// Shape of a random (version 4) UUID in lower case: the third group opens with 4 and the fourth
// with 8, 9, a or b.
constexpr const char* kUuid = "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";

// Splits at the line feed and drops the carriage return before it. The last line has none, because
// the captured head is cut just before the blank line, hence the check.
std::vector<std::string> lines_of(const std::string& head) {
    std::vector<std::string> lines;
    std::istringstream in(head);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class ServiceCalls : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running at all.
    void SetUp() override { ASSERT_TRUE(testing::quiet_init()); }

    // Builds the client for one test's server. The long default keeps slow machines from failing
    // the other tests; only the time-out test passes a shorter limit.
    static std::unique_ptr<ServiceApi> api_at(const std::string& base,
                                              std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        HttpClientOptions options;
        options.proxies = ProxySettings{};
        options.total_timeout = timeout;
        return std::make_unique<ServiceApi>(base, options);
    }

    // Entries are named user + ".Kestrune", so "device_id" is kept as "device_id.Kestrune". Calls
    // that go straight to the backend, such as put_blob(), must spell out the full name.
    std::optional<std::string> stored(std::string_view user) {
        return sandbox_.credentials().text(std::string(user) + ".Kestrune");
    }
    void store(std::string_view user, std::string_view text) {
        sandbox_.credentials().put_text(std::string(user) + ".Kestrune", text);
    }
    // A failed load becomes "<error>", so the comparison in the test fails with a readable text
    // instead of reading a missing value.
    std::string preference(std::string_view key) { return load_user_preference(key).value_or("<error>"); }

    // The test framework builds a new fixture for each test, so every test gets its own sandbox
    // object.
    testing::StorageSandbox sandbox_;
};

// What goes on the wire, exactly: the request line, the headers in their
// order and the body, for every endpoint.
TEST_F(ServiceCalls, EveryEndpointSendsItsBodyAndHeadersInOrder) {
    // The empty object carries no session or device ids, so the test seeds the entries itself and
    // discards the results of the calls: only the requests count here.
    testing::RawCaptureServer server("{}");
    auto api = api_at(server.base_url());
    std::string host = "Host: 127.0.0.1:" + std::to_string(server.port());
    store("unauth_session_id", "U-1");
    store("auth_session_id", "A-1");

    ::testing::internal::CaptureStdout();
    (void)create_unauth_session(*api, " Someone@Example.test ");
    (void)create_auth_session(*api, "12 34");
    (void)register_device(*api);
    // Stored only after register_device(), which sends a secret of its own making. The upload then
    // signs with the known "S-1", from which the signature is recomputed below.
    store("device_id", "D-1");
    store("device_secret", "S-1");
    (void)upload_telemetry(*api);
    ::testing::internal::GetCapturedStdout();

    auto requests = server.requests();
    // One request per call. The registration got no usable reply, so it must not have gone on to
    // an upload of its own, which would make five.
    ASSERT_EQ(requests.size(), 4u);
    // Gives the complete list of lines, so an extra, missing or reordered header fails the
    // comparison. The length is worked out from the body that really arrived.
    auto json_post = [&](const char* endpoint, const std::string& body) {
        return std::vector<std::string>{std::string("POST /api/") + endpoint + " HTTP/1.1", host, "Accept: */*",
                                        "Content-Type: application/json",
                                        "Content-Length: " + std::to_string(body.size())};
    };
    // The spaces around the address, and the one inside the code below, show that input is sent as
    // typed, without trimming.
    EXPECT_EQ(requests[0].body, R"({"email":" Someone@Example.test "})");
    EXPECT_EQ(lines_of(requests[0].head), json_post("auth/createUnauthSession", requests[0].body));
    EXPECT_EQ(requests[1].body, R"({"code":"12 34","unauthSessionID":"U-1"})");
    EXPECT_EQ(lines_of(requests[1].head), json_post("auth/createAuthSession", requests[1].body));
    EXPECT_THAT(requests[2].body, MatchesRegex(std::string(R"(\{"authSessionID":"A-1","deviceSecret":")") + kUuid + "\"}"));
    EXPECT_EQ(lines_of(requests[2].head), json_post("device/register", requests[2].body));

    const auto& telemetry = requests[3];
    auto lines = lines_of(telemetry.head);
    // The request line and eight headers. Checked fatally, because the lines are indexed up to 8
    // below.
    ASSERT_EQ(lines.size(), 9u) << telemetry.head;
    EXPECT_EQ(lines[0], "POST /api/device/telemetry HTTP/1.1");
    EXPECT_EQ(lines[1], host);
    EXPECT_EQ(lines[2], "Accept: */*");
    EXPECT_EQ(lines[3], "x-device-id: D-1");
    // Thirteen digits with no leading zero, the size of a present-day Unix time in milliseconds; a
    // value in seconds would have ten and fail.
    EXPECT_THAT(lines[4], MatchesRegex("x-timestamp: [1-9][0-9]{12}"));
    EXPECT_THAT(lines[5], MatchesRegex(std::string("x-nonce: ") + kUuid));
    EXPECT_THAT(lines[6], MatchesRegex("x-signature: [0-9a-f]{64}"));
    EXPECT_EQ(lines[7], "Content-Type: application/json");
    EXPECT_EQ(lines[8], "Content-Length: " + std::to_string(telemetry.body.size()));
    EXPECT_THAT(telemetry.body, StartsWith(R"({"device_id":"D-1","device_name":"Example Device","devices":)"));
    // The signature covers "{x-timestamp}.{x-nonce}.{the body bytes received}".
    EXPECT_EQ(lines[6].substr(13), testing::telemetry_signature("S-1", lines[4].substr(13), lines[5].substr(9),
                                                                telemetry.body));
}

struct ReplyCase {
    const char* name;
    int status;
    const char* content_type;
    std::string body;
    // Expected texts of create_unauth_session, create_auth_session and
    // register_device; a text ending in "..." is a prefix.
    std::array<std::string, 3> expected;
};

// "Service down" must match in full, while "Deserialization Error: ..." loses its three dots and
// is compared as a prefix, trailing space included. Failures are not fatal, so one run reports
// every mismatch with its case name.
void expect_text(const std::string& actual, const std::string& expected, const std::string& context) {
    if (expected.ends_with("..."))
        EXPECT_THAT(actual, StartsWith(expected.substr(0, expected.size() - 3))) << context;
    else
        EXPECT_EQ(actual, expected) << context;
}

// The table pins this order: a body that is not JSON gives a decoding error whatever the status. A
// 4xx or 5xx then passes on a string "error" unchanged, or falls back to the call's own text when
// that member is missing or no string. A 2xx ignores "error" and is judged by its "body" member.
TEST_F(ServiceCalls, StatusAndBodyCombinationsOfTheReplyRule) {
    const std::string truncated = R"({"success":true,"status":200,"body":{"unauthSess)";
    const ReplyCase cases[] = {
        {"5xx with an error text", 500, "application/json", R"({"error":"Service down"})",
         {"Service down", "Service down", "Service down"}},
        {"4xx with an error text", 409, "application/json", R"({"error":"Device limit reached","code":7})",
         {"Device limit reached", "Device limit reached", "Device limit reached"}},
        {"error that is a number", 500, "application/json", R"({"error":5})",
         {"Unknown Server Error", "Failed to create authenticated session", "Failed to register device"}},
        {"no error member", 401, "application/json", R"({"message":"no"})",
         {"Unknown Server Error", "Failed to create authenticated session", "Failed to register device"}},
        {"error page as an array", 400, "application/json", R"(["error"])",
         {"Unknown Server Error", "Failed to create authenticated session", "Failed to register device"}},
        {"HTML error page", 502, "text/html", "<html><body>Bad Gateway</body></html>",
         {"Deserialization Error: error decoding response body: syntax error while parsing value...",
          "Deserialization Error: error decoding response body: ...", "error decoding response body: ..."}},
        {"empty body with 200", 200, "application/json", "",
         {"Deserialization Error: error decoding response body: ...",
          "Deserialization Error: error decoding response body: ...", "error decoding response body: ..."}},
        {"empty body with 500", 500, "application/json", "",
         {"Deserialization Error: ...", "Deserialization Error: ...", "error decoding response body: ..."}},
        {"truncated JSON", 200, "application/json", truncated,
         {"Deserialization Error: error decoding response body: ...", "Deserialization Error: ...",
          "error decoding response body: ..."}},
        {"2xx missing the body", 201, "application/json", R"({"success":true,"status":200})",
         {"Data Mapping Error: missing field `body`", "Mapping Error: missing field `body`",
          "Schema error: missing field `body`"}},
        {"2xx error text is not looked at", 200, "application/json", R"({"error":"x","success":true,"status":1})",
         {"Data Mapping Error: missing field `body`", "Mapping Error: missing field `body`",
          "Schema error: missing field `body`"}},
    };
    // The handler reads the case through this pointer, so one server serves the whole table. It
    // changes only between calls, and each call waits for its reply, so the handler does not see
    // it move.
    const ReplyCase* current = nullptr;
    testing::LoopbackServer server;
    server.http().Post(".*", [&](const httplib::Request&, httplib::Response& res) {
        res.status = current->status;
        res.set_content(current->body, current->content_type);
    });
    server.start();
    auto api = api_at(server.url("/api/"));
    // Without these two ids the second and third call would fail on their local checks and never
    // reach the server.
    store("unauth_session_id", "U-1");
    store("auth_session_id", "A-1");

    for (const auto& c : cases) {
        current = &c;
        auto unauth = create_unauth_session(*api, "a@b");
        auto auth = create_auth_session(*api, "1");
        auto registered = register_device(*api);
        // Stops if any of the three calls succeeded, since the lines below read error() from all
        // of them.
        ASSERT_FALSE(unauth || auth || registered) << c.name;
        expect_text(unauth.error(), c.expected[0], c.name);
        expect_text(auth.error(), c.expected[1], c.name);
        expect_text(registered.error(), c.expected[2], c.name);
        // A failed call must leave the earlier session ids in place, so that the user can try
        // again without starting over.
        EXPECT_EQ(stored("unauth_session_id"), "U-1") << c.name;
        EXPECT_EQ(stored("auth_session_id"), "A-1") << c.name;
        // A registration the service refused leaves no secret behind.
        EXPECT_EQ(stored("device_secret"), std::nullopt) << c.name;
        EXPECT_EQ(stored("device_id"), std::nullopt) << c.name;
    }
}

// The client gives up after 300 ms while the handler sleeps for 1500 ms. The error must therefore
// come from the transport and name the full address, not carry the "late" text of the reply.
TEST_F(ServiceCalls, AReplyLaterThanTheTimeOutFailsTheCall) {
    testing::LoopbackServer server;
    server.http().Post(".*", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        res.set_content(R"({"error":"late"})", "application/json");
    });
    server.start();
    auto api = api_at(server.url("/api/"), std::chrono::milliseconds(300));
    auto unauth = create_unauth_session(*api, "a@b");
    ASSERT_FALSE(unauth);
    EXPECT_THAT(unauth.error(), StartsWith("Network Error: error sending request for url (" + server.url("/api/") +
                                           "auth/createUnauthSession): "));
    EXPECT_THAT(unauth.error(), HasSubstr("timed out"));
}

TEST_F(ServiceCalls, SignInRegistrationAndUploadAgainstTheStandIn) {
    testing::ServiceStub stub;
    stub.start();
    auto api = api_at(stub.base_url());

    // With an empty store each call fails on its own local check, and entitlements read as an
    // empty list rather than an error. The empty request list below proves that nothing was sent.
    EXPECT_EQ(read_device_id().error(), "No stored device ID found. Please register your device.");
    EXPECT_EQ(send_telemetry(*api).error(), "Device not registered locally.");
    EXPECT_EQ(read_entitlements(), json::array());
    EXPECT_EQ(create_auth_session(*api, "123456").error(), "Unauth session ID not found in keyring");
    EXPECT_EQ(register_device(*api).error(), "No session found. Please log in first.");
    EXPECT_TRUE(stub.requests().empty());
    // Registration checks for a session before it stores a secret; otherwise a secret without a
    // device would be left here.
    EXPECT_EQ(stored("device_secret"), std::nullopt);

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(create_unauth_session(*api, "user@example.test"), json(true));
    std::string printed = ::testing::internal::GetCapturedStdout();
    // The number is the stub's DUMBFUCKERY member, which arrives as the string "42" and is printed
    // without quotes.
    EXPECT_THAT(printed, HasSubstr("~~~~~~\n\n\nReceived dumbfuckery as a number: 42\n\n\n~~~~~~\n"));
    // The stub numbers all its ids from one counter, and a refused request takes no number. That
    // is why the next ids are "auth-2" and "device-3".
    EXPECT_EQ(stored("unauth_session_id"), "unauth-1");

    // A wrong code keeps the unauthenticated session for the next try.
    EXPECT_EQ(create_auth_session(*api, "000000").error(), "Invalid code");
    EXPECT_EQ(stored("auth_session_id"), std::nullopt);
    EXPECT_EQ(create_auth_session(*api, "123456"), json(true));
    EXPECT_EQ(stored("auth_session_id"), "auth-2");

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(register_device(*api), json(true));
    printed = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(printed, HasSubstr("Device registered successfully with ID: device-3\n"));
    EXPECT_EQ(stored("device_id"), "device-3");
    // The client makes the secret and the stub notes what it was sent, so equality shows that the
    // stored secret is the registered one.
    EXPECT_EQ(stored("device_secret"), stub.devices().at("device-3"));
    // Neither the device secret nor the session id may appear in the printed output.
    EXPECT_THAT(printed, ::testing::Not(HasSubstr(*stored("device_secret"))));
    EXPECT_THAT(printed, ::testing::Not(HasSubstr("auth-2")));
    EXPECT_EQ(read_device_id(), json("device-3"));
    // The test has made no successful upload itself yet, so these preferences come from the upload
    // that a successful registration performs.
    EXPECT_EQ(preference("ENTITLEMENTS"), R"(["ask","export"])");
    EXPECT_EQ(preference("SEARCH_ENDPOINTS"),
              R"({"search":{"name":"Web search","status":"active","urlTemplate":"https://search.test/?q={query}"}})");
    EXPECT_EQ(read_entitlements(), json::array({"ask", "export"}));

    // A second registration: a new secret, and the next upload signs with it.
    std::string first_secret = *stored("device_secret");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(register_device(*api), json(true));
    ::testing::internal::GetCapturedStdout();
    // A registration that reused the old secret would pass the upload below as well, so the change
    // is checked separately.
    EXPECT_NE(stored("device_secret"), first_secret);
    EXPECT_EQ(send_telemetry(*api), json(nullptr));

    auto requests = stub.requests();
    // Requests 1 and 2 are the wrong and the right code, request 0 the sign-in. Equal ids show
    // that the retry used the same unauthenticated session.
    EXPECT_EQ(json::parse(requests[1].body)["unauthSessionID"], json::parse(requests[2].body)["unauthSessionID"]);
    int uploads = 0;
    for (const auto& request : requests) {
        if (request.endpoint != "device/telemetry") continue;
        ++uploads;
        // signature_valid is optional; comparing it with true also fails when the stub never
        // judged the request.
        EXPECT_EQ(request.signature_valid, true);
    }
    // One upload from each of the two registrations and one from send_telemetry(). The early
    // attempt without a device sent nothing.
    EXPECT_EQ(uploads, 3);
}

TEST_F(ServiceCalls, TelemetryStatusesAndReplies) {
    struct Case {
        const char* name;
        int status;
        const char* content_type;
        std::string body;
        std::string expected;  // "" succeeds; "..." ends a prefix
        // Expected preference texts after the upload. An empty string skips the check in the loop,
        // as the UTF-16 case does.
        std::string entitlements;
        std::string search_endpoints;
    };
    using namespace std::string_literals;
    const std::string both = R"({"success":true,"status":200,"body":{"entitlements":["a"],"searchEndpoints":{"s":1}}})";
    // The status is judged first, so a 403 with a perfect body stores nothing. Both members must
    // be present before either is saved: a reply with only entitlements leaves both preferences at
    // "old". The "success" member does not matter with a 200. Duplicate entitlements are kept,
    // while object keys come out sorted, so {"b":2,"a":1} is stored as {"a":1,"b":2}.
    const Case cases[] = {
        {"403 whatever its body", 403, "application/json", both, "Telemetry upload failed: 403 Forbidden", "old", "old"},
        {"500", 500, "text/html", "<html>", "Telemetry upload failed: 500 Internal Server Error", "old", "old"},
        {"status without a phrase", 599, "text/plain", "", "Telemetry upload failed: 599 <unknown status code>", "old",
         "old"},
        {"200 that is not JSON", 200, "text/html", "<html>",
         "Failed to parse telemetry response: syntax error while parsing value...", "old", "old"},
        {"no search endpoints", 200, "application/json",
         R"({"success":true,"status":200,"body":{"entitlements":["a"]}})", "No search endpoints in response", "old",
         "old"},
        {"null entitlements", 200, "application/json",
         R"({"success":true,"status":200,"body":{"entitlements":null,"searchEndpoints":{}}})",
         "No entitlements in response", "old", "old"},
        {"success false still stores", 200, "application/json",
         R"({"success":false,"status":500,"body":{"searchEndpoints":{"b":2,"a":1},"entitlements":["x","x"]},"extra":1})",
         "", R"(["x","x"])", R"({"a":1,"b":2})"},
        {"empty list and object", 200, "application/json",
         R"({"success":true,"status":200,"body":{"entitlements":[],"searchEndpoints":{}}})", "", "[]", "{}"},
        {"UTF-16 with a byte-order mark", 200, "application/json",
         "\xFF\xFE"s + utf8_to_utf16le_bytes(
                             R"({"success":true,"status":200,"body":{"entitlements":["é"],"searchEndpoints":"s"}})"),
         "", "", ""},
    };
    const Case* current = nullptr;
    testing::LoopbackServer server;
    server.http().Post("/api/device/telemetry", [&](const httplib::Request&, httplib::Response& res) {
        res.status = current->status;
        res.set_content(current->body, current->content_type);
    });
    server.start();
    auto api = api_at(server.url("/api/"));
    // This server does not check signatures, so any id and secret will do, as long as both exist.
    store("device_id", "D");
    store("device_secret", "S");
    for (const auto& c : cases) {
        current = &c;
        // Reset for each case, so that a value stored by the case before cannot pass for this
        // one's result.
        ASSERT_TRUE(save_user_preference("ENTITLEMENTS", "old"));
        ASSERT_TRUE(save_user_preference("SEARCH_ENDPOINTS", "old"));
        auto uploaded = upload_telemetry(*api);
        if (c.expected.empty()) {
            // The message is built only when the expectation fails, so error() is not called on a
            // success.
            EXPECT_TRUE(uploaded) << c.name << ": " << uploaded.error();
        } else {
            ASSERT_FALSE(uploaded) << c.name;
            expect_text(uploaded.error(), c.expected, c.name);
        }
        if (!c.entitlements.empty()) {
            EXPECT_EQ(preference("ENTITLEMENTS"), c.entitlements) << c.name;
        }
        if (!c.search_endpoints.empty()) {
            EXPECT_EQ(preference("SEARCH_ENDPOINTS"), c.search_endpoints) << c.name;
        }
    }
    // Checks what the last case left behind, so the UTF-16 case must stay at the end of the table.
    // The letter é is stored as its two UTF-8 bytes C3 A9, not as an escape, and search endpoints
    // may be a plain string.
    EXPECT_EQ(preference("ENTITLEMENTS"), "[\"\xC3\xA9\"]");
    EXPECT_EQ(preference("SEARCH_ENDPOINTS"), R"("s")");
}

TEST_F(ServiceCalls, TelemetryNeedsBothDeviceEntriesBeforeSending) {
    testing::ServiceStub stub;
    stub.start();
    auto api = api_at(stub.base_url());
    store("device_id", "D");
    EXPECT_EQ(upload_telemetry(*api).error(), "Device secret missing from keyring.");
    // The id is still stored, but now it cannot be read. The upload reports this the same way as a
    // missing registration.
    sandbox_.credentials().set_read_fault(testing::FakeCredentialBackend::ReadFault::StoreFailure);
    EXPECT_EQ(upload_telemetry(*api).error(), "Device not registered locally.");
    EXPECT_TRUE(stub.requests().empty());
}

// A store that fails at any one write leaves every entry as it was, and the
// call answers that step's text.
TEST_F(ServiceCalls, ACredentialStoreFailureAtEachStepChangesNothing) {
    testing::ServiceStub stub;
    stub.start();
    auto api = api_at(stub.base_url());
    auto& credentials = sandbox_.credentials();
    const std::string disk_full = "saving string to OS keyring: There is not enough space on the disk. (os error 112)";

    // The argument is the number of writes that still succeed before one fails: 0 fails the next
    // write, 1 the one after it. The fault hits once, so the repeated call below works.
    credentials.fail_one_write_after(0);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(create_unauth_session(*api, "a@b").error(), "Keyring Error: " + disk_full);
    // The number is printed only after the session id is saved, so a failed save leaves it out of
    // the output.
    EXPECT_THAT(::testing::internal::GetCapturedStdout(), ::testing::Not(HasSubstr("dumbfuckery")));
    EXPECT_EQ(stored("unauth_session_id"), std::nullopt);

    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(create_unauth_session(*api, "a@b"));
    // Gives the failing write an older value, which must survive it.
    store("auth_session_id", "old-session");
    credentials.fail_one_write_after(0);
    EXPECT_EQ(create_auth_session(*api, "123456").error(), "Keyring Error: " + disk_full);
    EXPECT_THAT(::testing::internal::GetCapturedStdout(),
                HasSubstr("ERROR: Failed to save auth_session_id to keyring: " + disk_full + "\n"));
    EXPECT_EQ(stored("auth_session_id"), "old-session");
    // The same code works again because the stub does not use up an unauthenticated session when
    // it accepts one.
    ASSERT_TRUE(create_auth_session(*api, "123456"));

    // Registration: the secret write fails, or the id write fails after the
    // secret was written; with an earlier pair and without one.
    for (bool earlier_pair : {false, true}) {
        // With 1 the new secret is already written and must be taken back, to "old-secret" or to
        // no entry at all. The round without an earlier pair runs first, while the store still
        // holds neither entry; in the other order the old pair would remain.
        for (int failing_write : {0, 1}) {
            if (earlier_pair) {
                store("device_id", "old-id");
                store("device_secret", "old-secret");
            }
            credentials.fail_one_write_after(failing_write);
            ::testing::internal::CaptureStdout();
            EXPECT_EQ(register_device(*api).error(), disk_full);
            EXPECT_THAT(::testing::internal::GetCapturedStdout(), ::testing::Not(HasSubstr("registered successfully")));
            EXPECT_EQ(stored("device_id"), earlier_pair ? std::optional<std::string>("old-id") : std::nullopt);
            EXPECT_EQ(stored("device_secret"), earlier_pair ? std::optional<std::string>("old-secret") : std::nullopt);
        }
    }
}

// A damaged secret entry (no valid UTF-16) signs nothing; registering again
// is how the user mends it, so it must not stand in the way.
TEST_F(ServiceCalls, ARegistrationReplacesADamagedSecret) {
    testing::ServiceStub stub;
    stub.start();
    auto api = api_at(stub.base_url());
    // Only one capture of standard output can be open at a time, so any earlier capture must be
    // ended before this is called.
    auto register_quietly = [&] {
        ::testing::internal::CaptureStdout();
        auto registered = register_device(*api);
        ::testing::internal::GetCapturedStdout();
        return registered;
    };
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(create_unauth_session(*api, "a@b"));
    ASSERT_TRUE(create_auth_session(*api, "123456"));
    ::testing::internal::GetCapturedStdout();
    // Three bytes cannot be UTF-16, which takes two per unit: 61 00 is the letter a, and 62 is
    // half a unit.
    const std::vector<std::uint8_t> damaged = {0x61, 0x00, 0x62};

    // The id write fails: the damaged entry, which no upload could use, goes.
    store("device_id", "old-id");
    sandbox_.credentials().put_blob("device_secret.Kestrune", damaged);
    // Lets the secret write pass and fails the id write. The damaged text cannot be put back, so
    // the entry is removed, while the old id stays.
    sandbox_.credentials().fail_one_write_after(1);
    EXPECT_EQ(register_quietly().error(),
              "saving string to OS keyring: There is not enough space on the disk. (os error 112)");
    EXPECT_FALSE(sandbox_.credentials().record("device_secret.Kestrune").has_value());
    EXPECT_EQ(stored("device_id"), "old-id");

    // Put back because the failed attempt removed it. This time both writes succeed and must
    // overwrite it.
    sandbox_.credentials().put_blob("device_secret.Kestrune", damaged);
    auto registered = register_quietly();
    ASSERT_TRUE(registered) << registered.error();
    auto id = stored("device_id");
    ASSERT_TRUE(id);
    EXPECT_EQ(stored("device_secret"), stub.devices().at(*id));
}

TEST_F(ServiceCalls, RacingRegistrationsLeaveOneAcceptedPair) {
    testing::StubAnswers answers;
    // The stub waits before it takes its lock, so the delay makes the four registrations overlap
    // instead of running one by one by chance.
    answers.delay = std::chrono::milliseconds(50);
    testing::ServiceStub stub(answers);
    stub.start();
    auto api = api_at(stub.base_url());
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(create_unauth_session(*api, "a@b"));
    ASSERT_TRUE(create_auth_session(*api, "123456"));

    std::atomic<int> succeeded{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            if (register_device(*api)) ++succeeded;
        });
    for (auto& thread : threads) thread.join();
    ::testing::internal::GetCapturedStdout();
    // Every racing call must succeed, though only one pair can remain in the store.
    EXPECT_EQ(succeeded, 4);
    auto id = stored("device_id");
    ASSERT_TRUE(id);
    auto accepted = stub.devices();
    ASSERT_EQ(accepted.size(), 4u);
    EXPECT_EQ(stored("device_secret"), accepted.at(*id));
    // And the pair is the last one the service accepted.
    auto last = std::ranges::max(accepted | std::views::keys, {},
                                 [](const std::string& device) { return std::stoi(device.substr(7)); });
    // The ids are compared by number after dropping the 7 characters of "device-", since as text
    // "device-10" would sort before "device-9". Sign-in used numbers 1 and 2, so the four devices
    // are 3 to 6 and the last is "device-6".
    EXPECT_EQ(*id, last);
    // An upload that mixed the id of one registration with the secret of another would have failed
    // the stub's signature check.
    for (const auto& request : stub.requests())
        if (request.endpoint == "device/telemetry") {
            EXPECT_EQ(request.signature_valid, true);
        }
}

TEST_F(ServiceCalls, ServerTextIsPrintedWithItsControlCharactersEscaped) {
    testing::LoopbackServer server;
    server.http().Post("/api/auth/createUnauthSession", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"success":true,"status":200,"body":{"unauthSessionID":"u","DUMBFUCKERY":"4\u001b[2J\n2\u0085"}})",
                        "application/json");
    });
    server.start();
    auto api = api_at(server.url("/api/"));
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(create_unauth_session(*api, "a@b"));
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(printed, HasSubstr("Received dumbfuckery as a number: 4\\u{1b}[2J\\n2\\u{85}\n"));
    // Looks through the whole output, so a raw escape character printed anywhere else fails too.
    EXPECT_EQ(printed.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace kestrune::remote
