/*
 * Checks how service replies in JSON become typed values, and the exact error text when they
 * don't. The larger test starts from one valid reply, applies a single edit per case and compares
 * the outcome; the smaller ones read whole literal texts. Errors are compared word for word, so
 * rewording one in the reader breaks these tables. The time parser is tested here too, because its
 * four failure texts come through the account reader unchanged.
 */
#include <gtest/gtest.h>

#include "remote/account_types.hpp"
#include "remote/rfc3339.hpp"

namespace kestrune::remote {
namespace {

using nlohmann::json;

// Has no entitlements member, so the unedited reply also shows that an account reads without one.
json valid_account() {
    return json::parse(R"({"id": "a", "ownerId": "o", "type": "PERSONAL", "status": "ACTIVE", "membersUsed": 1,
        "membersMax": 2, "devicesUsed": 0, "devicesMax": 3, "createdAt": "2024-05-01T10:00:00Z",
        "updatedAt": "2024-05-01T10:00:00Z"})");
}

// Builds a new reply on each call, so a case can edit it freely. The account under Active is a
// separate copy from the one in Accounts: an edit below /body/payload/Accounts/0 leaves the active
// one valid, and the expected error can only come from the list.
json valid_auth_reply() {
    json member = json::parse(R"({"id": "m", "role": "OWNER", "identityId": "i", "accountId": "a",
        "createdAt": "2024-05-01T10:00:00Z", "updatedAt": "2024-05-01T10:00:00Z"})");
    // updatedAt carries an offset of +02:00, which makes it 08:00 UTC, two hours before createdAt.
    // The reply still has to read, so the reader must not demand that the two times be in order.
    json identity = json::parse(R"({"id": "i", "status": "VERIFIED", "email": "x@y", "createdAt":
        "2024-05-01T10:00:00Z", "updatedAt": "2024-05-01T10:00:00+02:00"})");
    // A braced list in which each element is a pair starting with a string becomes a JSON object,
    // and other lists become arrays. Accounts is therefore spelled with json::array, which leaves
    // no doubt that a list holding one account is meant.
    return {{"success", true},
            {"status", 200},
            {"body", {{"authSessionID", "s"},
                      {"payload", {{"Identity", identity}, {"Accounts", json::array({valid_account()})},
                                   {"Active", {{"Account", valid_account()}, {"Member", member}}}}}}}};
}

// One edit to a valid reply and the full text of the error it must cause.
struct AuthCase {
    const char* name;
    std::function<void(json&)> change;
    std::string expected;  // "" reads
};

TEST(AccountTypes, AuthReplyReadingsAndTheirTexts) {
    // On a non-const value, indexing by pointer adds a last member that isn't there yet. The cases
    // for deletedAt, preferences and entitlements rely on this, since the valid reply has none of
    // them.
    auto at = [](const char* pointer) { return json::json_pointer(pointer); };
    // Number cases sit just outside or inside the field's type: 70000 is above the u16 limit of
    // 65535 and 3000000000 above the i32 limit of 2147483647, while -1 fails for the unsigned
    // status but reads for the signed membersUsed. 200.0 fails although its value is whole,
    // because it is stored as a floating point number.
    const AuthCase cases[] = {
        {"valid, unknown keys skipped", [&](json& r) { r["extra"] = {{"deep", json::array({1, 2})}}; }, ""},
        {"success with a capital S", [&](json& r) { r["Success"] = r["success"]; r.erase("success"); },
         "missing field `success`"},
        {"Active null is none", [&](json& r) { r[at("/body/payload/Active")] = nullptr; }, ""},
        {"Active absent is none", [&](json& r) { r[at("/body/payload")].erase("Active"); }, ""},
        {"Accounts empty", [&](json& r) { r[at("/body/payload/Accounts")] = json::array(); }, ""},
        {"Accounts absent", [&](json& r) { r[at("/body/payload")].erase("Accounts"); }, "missing field `Accounts`"},
        {"one failing account fails all",
         [&](json& r) { r[at("/body/payload/Accounts")].push_back(json{{"id", 5}}); },
         "invalid type: integer `5`, expected a string"},
        {"createdAt comes before type in key order",
         [&](json& r) {
             // Both members are now bad, the time because it has no offset. The JSON object keeps
             // its keys sorted, so createdAt is read before type and its error is the one
             // returned.
             r[at("/body/payload/Accounts/0/type")] = "personal";
             r[at("/body/payload/Accounts/0/createdAt")] = "2024-05-01T10:00:00";
         },
         "premature end of input"},
        {"first absent member in declared order",
         [&](json& r) {
             // Absent members are reported in another order than bad ones. Sorted by key,
             // devicesMax would come first, but the expected text names ownerId, which the type
             // declares earlier.
             r[at("/body/payload/Accounts/0")].erase("ownerId");
             r[at("/body/payload/Accounts/0")].erase("devicesMax");
         },
         "missing field `ownerId`"},
        {"role in lower case", [&](json& r) { r[at("/body/payload/Active/Member/role")] = "owner"; },
         "unknown variant `owner`, expected one of `OWNER`, `ADMIN`, `MEMBER`, `VIEWER`"},
        {"role as a one-key map", [&](json& r) { r[at("/body/payload/Active/Member/role")] = {{"ADMIN", nullptr}}; }, ""},
        {"role map with a value", [&](json& r) { r[at("/body/payload/Active/Member/role")] = {{"ADMIN", 1}}; },
         "invalid type: integer `1`, expected unit"},
        {"role map of two keys",
         [&](json& r) { r[at("/body/payload/Active/Member/role")] = {{"ADMIN", nullptr}, {"OWNER", nullptr}}; },
         "invalid value: map, expected map with a single key"},
        {"status 200.0", [&](json& r) { r["status"] = 200.0; }, "invalid type: floating point `200.0`, expected u16"},
        {"status 70000", [&](json& r) { r["status"] = 70000; }, "invalid value: integer `70000`, expected u16"},
        {"status -1", [&](json& r) { r["status"] = -1; }, "invalid value: integer `-1`, expected u16"},
        {"membersMax over i32", [&](json& r) { r[at("/body/payload/Accounts/0/membersMax")] = 3000000000LL; },
         "invalid value: integer `3000000000`, expected i32"},
        {"membersUsed -1", [&](json& r) { r[at("/body/payload/Accounts/0/membersUsed")] = -1; }, ""},
        {"deletedAt null", [&](json& r) { r[at("/body/payload/Identity/deletedAt")] = nullptr; }, ""},
        {"deletedAt empty", [&](json& r) { r[at("/body/payload/Identity/deletedAt")] = ""; }, "premature end of input"},
        {"time not a string", [&](json& r) { r[at("/body/payload/Identity/createdAt")] = 5; },
         "invalid type: integer `5`, expected an RFC 3339 formatted date and time string"},
        {"preferences of any kind", [&](json& r) { r[at("/body/payload/Identity/preferences")] = json::array({1, "a"}); }, ""},
        {"entitlements with a number", [&](json& r) { r[at("/body/payload/Accounts/0/entitlements")] = {"a", 7}; },
         "invalid type: integer `7`, expected a string"},
        {"entitlements not a list", [&](json& r) { r[at("/body/payload/Accounts/0/entitlements")] = "a"; },
         "invalid type: string \"a\", expected a sequence"},
        {"Accounts not a list", [&](json& r) { r[at("/body/payload/Accounts")] = {{"a", 1}}; },
         "invalid type: map, expected a sequence"},
        {"empty session id reads", [&](json& r) { r[at("/body/authSessionID")] = ""; }, ""},
        {"payload as an array of its members",
         [&](json& r) {
             // In array form the position replaces the key: Identity, Accounts, then Active. The
             // null in third place therefore means no active account, just as an Active of null
             // does in object form.
             json payload = r[at("/body/payload")];
             r[at("/body/payload")] = json::array({payload["Identity"], payload["Accounts"], nullptr});
         },
         ""},
    };
    for (const auto& c : cases) {
        // A new reply for each case keeps one edit from showing up in the next.
        json reply = valid_auth_reply();
        c.change(reply);
        auto read = read_auth_response(reply);
        // When an error is expected but the reply reads, the left side becomes the word "read",
        // which matches none of the expected texts, so the case fails with its name instead of
        // touching an error that isn't there.
        if (c.expected.empty())
            EXPECT_TRUE(read) << c.name << ": " << (read ? "" : read.error());
        else
            EXPECT_EQ(read ? "read" : read.error(), c.expected) << c.name;
    }
}

// A struct may arrive as an object or as an array of its members in declared order, at each level
// on its own. An empty expected text stands for a successful read.
TEST(AccountTypes, SmallRepliesInObjectAndArrayForm) {
    struct Case {
        const char* text;
        std::string expected;
    };
    // Wrong lengths have two different texts: too few elements names the struct and the count it
    // needs, too many only asks for fewer. A null body is a type error and not an absent one.
    const Case unauth[] = {
        {R"({"success":true,"status":200,"body":{"unauthSessionID":"u","DUMBFUCKERY":"7"}})", ""},
        {R"({"success":true,"status":200,"body":null})", "invalid type: null, expected struct UnauthSessionData"},
        {R"({"success":true,"status":200,"body":["u","7"]})", ""},
        {R"({"success":true,"status":200,"body":["u"]})",
         "invalid length 1, expected struct UnauthSessionData with 2 elements"},
        {R"({"success":true,"status":200,"body":["u","7","x"]})", "invalid length 3, expected fewer elements in array"},
        {R"({"success":true,"status":200,"body":{"unauthSessionID":"u","DUMBFUCKERY":5}})",
         "invalid type: integer `5`, expected a string"},
        {R"({"success":true,"status":200,"body":{"unauthSessionID":"u"}})", "missing field `DUMBFUCKERY`"},
        {R"("text")", "invalid type: string \"text\", expected struct UnauthResponse"},
        {R"({"success":"yes","status":200,"body":["u","7"]})", "invalid type: string \"yes\", expected a boolean"},
    };
    for (const auto& c : unauth) {
        auto read = read_unauth_response(json::parse(c.text));
        EXPECT_EQ(read ? "" : read.error(), c.expected) << c.text;
    }
    // An empty deviceId reads, and so does success false with a body: the reader checks shape
    // only. The last case uses the array form for both the reply and its body.
    const Case device[] = {
        {R"({"success":false,"body":{"deviceId":""}})", ""},
        {R"({"success":true,"body":{}})", "missing field `deviceId`"},
        {R"({"success":true,"body":[]})", "invalid length 0, expected struct DeviceRegisterBody with 1 element"},
        {R"([true,["d"]])", ""},
    };
    for (const auto& c : device) {
        auto read = read_device_register_response(json::parse(c.text));
        EXPECT_EQ(read ? "" : read.error(), c.expected) << c.text;
    }
    // A key repeated in the text keeps its last value.
    auto repeated = read_device_register_response(json::parse(R"({"success":true,"body":{"deviceId":"a","deviceId":"b"}})"));
    // Stops the test here on a failed read, because the next line goes through the result.
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->body.deviceId, "b");
}

// The accepted forms are wider than the plain RFC 3339 layout: lower-case t and z, a space for the
// T, the word UTC, an offset without a colon or with spaces around it, and U+2212 as the minus
// sign.
TEST(Rfc3339, FormsThatReadAndTheFourFailures) {
    using namespace std::chrono;
    // Local time minus offset gives this instant: 12:00 at +02:00, 07:30 at -02:30 and 00:30 at
    // -09:30 are all 10:00 UTC. The second member counts nanoseconds.
    const UtcInstant ten_utc{sys_days(2024y / May / 1) + 10h, 0};
    struct Case {
        const char* text;
        std::expected<UtcInstant, std::string> expected;
    };
    // Fractions are padded or cut to nine digits: .5 gives 500000000 and .1234567891 drops its
    // last digit. Text that stops before the offset is complete ends too early, while well-formed
    // but impossible numbers, such as April 31, hour 25 or an offset of 24:00, are out of range.
    const Case cases[] = {
        {"2024-05-01T12:00:00+02:00", ten_utc},
        {"2024-05-01t10:00:00z", ten_utc},
        {"2024-05-01 10:00:00Z", ten_utc},
        {"2024-05-01T10:00:00 UTC", ten_utc},
        {"2024-05-01T10:00:00 utc ", ten_utc},
        {"2024-05-01T07:30:00-0230", ten_utc},
        {"2024-05-01T07:30:00\u221202 : 30", ten_utc},
        {"2024-05-01T00:30:00-09:30", ten_utc},
        {"2024-05-01T10:00:00.123456789Z", UtcInstant{ten_utc.seconds, 123456789}},
        {"2024-05-01T10:00:00.5Z", UtcInstant{ten_utc.seconds, 500000000}},
        {"2024-05-01T10:00:00.1234567891Z", UtcInstant{ten_utc.seconds, 123456789}},
        {"2024-05-01T10:00:00", std::unexpected("premature end of input")},
        {"", std::unexpected("premature end of input")},
        {"2024-05-01T10:00:00+02", std::unexpected("premature end of input")},
        {"2024-05-01T10:00:00Z.", std::unexpected("trailing input")},
        {"2024-05-01_10:00:00Z", std::unexpected("input contains invalid characters")},
        {"2024-05-01T10:00:00X", std::unexpected("input contains invalid characters")},
        {"2024-05-01T10:00:00.Z", std::unexpected("input contains invalid characters")},
        {"2024-05-01T10:00:00+01:60", std::unexpected("input is out of range")},
        {"2024-05-01T10:00:00+24:00", std::unexpected("input is out of range")},
        {"2024-04-31T10:00:00Z", std::unexpected("input is out of range")},
        {"2024-05-01T25:00:00Z", std::unexpected("input is out of range")},
    };
    for (const auto& c : cases) EXPECT_EQ(read_rfc3339(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace kestrune::remote
