/*
 * Sends account commands through the dispatcher and compares the JSON texts that come back. The
 * fixture points the service API at a local stub, and its call helper dispatches one invocation
 * and waits for the answer. The first test makes calls that must be answered without any request
 * to the service. The second walks through sign-in, device registration and telemetry in an order
 * that matters, because each step builds on what the earlier ones left behind.
 */
#include <gtest/gtest.h>

#include "app/dispatcher.hpp"
#include "app/service_api.hpp"
#include "database/preferences/preferences.hpp"
#include "fakes/quiet_init.hpp"
#include "fakes/storage_sandbox.hpp"
#include "invocation_fixture.hpp"
#include "remote/service_stub.hpp"

namespace kestrune {
namespace {

using nlohmann::json;
using testing::Answer;
using testing::PendingCall;
using testing::json_string;

// The six account commands through the built-in command table, against the
// service stand-in.
class AccountCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // If this fails, GoogleTest skips the test body but still runs TearDown.
        ASSERT_TRUE(testing::quiet_init());
        stub_.start();
        remote::HttpClientOptions options;
        options.proxies = remote::ProxySettings{};
        set_service_api(std::make_shared<remote::ServiceApi>(stub_.base_url(), options));
    }
    // Runs before the fixture's members are destroyed, so the API object built on the stub's
    // address is withdrawn while the stub still exists.
    void TearDown() override { set_service_api(nullptr); }

    Answer call(const char* command, std::variant<json, RawPayload> arguments = json::object()) {
        PendingCall pending(command, std::move(arguments));
        EXPECT_TRUE(dispatcher_.dispatch(pending.invocation)) << command;
        auto answer = pending.wait();
        EXPECT_TRUE(answer) << command << " was never answered";
        // The EXPECTs above record a failure without stopping; the placeholder lets the caller go
        // on with its comparisons.
        return answer.value_or(Answer{false, "<none>"});
    }

    // Members are destroyed in reverse order, so the dispatcher goes before the runtime it works
    // on, and the sandbox goes last.
    testing::StorageSandbox sandbox_;
    testing::ServiceStub stub_;
    TaskRuntime runtime_{2, 2};
    Dispatcher dispatcher_{runtime_, command_table()};
};

TEST_F(AccountCommandsTest, BeforeSignInAndWithBadArguments) {
    struct Case {
        const char* command;
        std::variant<json, RawPayload> arguments;
        Answer expected;
    };
    // The texts name what is missing first: a local device, a session, or a valid argument. A
    // bytes payload for read_device_id and the extra member `x` for read_entitlements do not
    // change their answers.
    const Case cases[] = {
        {"read_device_id", RawPayload{1}, {false, json_string("No stored device ID found. Please register your device.")}},
        {"send_telemetry", json::object(), {false, json_string("Device not registered locally.")}},
        {"read_entitlements", json{{"x", 1}}, {true, "[]"}},
        {"register_device", json{{"deviceName", "PC"}}, {false, json_string("No session found. Please log in first.")}},
        {"create_auth_session", json{{"code", "1"}}, {false, json_string("Unauth session ID not found in keyring")}},
        {"create_unauth_session", json::object(),
         {false, json_string("invalid args `email` for command `create_unauth_session`: command create_unauth_session "
                             "missing required key email")}},
        {"create_auth_session", json{{"code", 123456}},
         {false, json_string("invalid args `code` for command `create_auth_session`: invalid type: integer `123456`, "
                             "expected a string")}},
    };
    for (const auto& c : cases) {
        Answer answer = call(c.command, c.arguments);
        EXPECT_EQ(answer.ok, c.expected.ok) << c.command;
        EXPECT_EQ(answer.json_text, c.expected.json_text) << c.command;
    }
    // Even the calls with valid arguments must stop at the missing local state and not reach the
    // service.
    EXPECT_TRUE(stub_.requests().empty());
}

TEST_F(AccountCommandsTest, SignInRegisterAndReadTheFeatures) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(call("create_unauth_session", json{{"email", "user@example.test"}}).json_text, "true");
    // A wrong code must not use up the pending sign-in: the right code is accepted straight after
    // it.
    Answer wrong = call("create_auth_session", json{{"code", "999999"}});
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(wrong.json_text, json_string("Invalid code"));
    EXPECT_EQ(call("create_auth_session", json{{"code", "123456"}}).json_text, "true");
    EXPECT_EQ(call("register_device", json{{"deviceName", "PC"}}).json_text, "true");
    ::testing::internal::GetCapturedStdout();

    // The registration above is the only one in this test, so the stub's first key is the ID that
    // must have been stored.
    EXPECT_EQ(call("read_device_id").json_text, json_string(stub_.devices().begin()->first));
    EXPECT_EQ(call("read_entitlements").json_text, R"(["ask","export"])");
    // Replaces the stored list with one that holds a number. Reading it answers an empty list, not
    // an error and not just the valid `a`; after the telemetry call the full list is back.
    ASSERT_TRUE(save_user_preference("ENTITLEMENTS", R"(["a",1])"));
    EXPECT_EQ(call("read_entitlements").json_text, "[]");
    EXPECT_EQ(call("send_telemetry").json_text, "null");
    EXPECT_EQ(call("read_entitlements").json_text, R"(["ask","export"])");
}

}  // namespace
}  // namespace kestrune
