/*
 * Sends preference commands through a real dispatcher to storage in a sandbox and compares the
 * JSON text that comes back. The fixture's call() wraps a command in a PendingCall, dispatches it
 * and blocks until its answer arrives or the wait runs out. The tests cover storing and listing,
 * arguments that must be refused without a write, and failures of the storage below. Some steps go
 * around the dispatcher to the preference functions or the connection pool, to set up a state or
 * inspect it.
 */
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "app/dispatcher.hpp"
#include "database/spine/pool_registry.hpp"
#include "database/preferences/preferences.hpp"
#include "fakes/quiet_init.hpp"
#include "fakes/storage_sandbox.hpp"
#include "invocation_fixture.hpp"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Answer;
using testing::PendingCall;
using testing::json_string;

// The built-in command table over real storage in a temporary folder.
class PreferenceCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto ready = testing::quiet_init();
        ASSERT_TRUE(ready) << ready.error().message;
    }

    Answer call(const char* command, std::variant<json, RawPayload> arguments) {
        PendingCall pending(command, std::move(arguments));
        EXPECT_TRUE(dispatcher_.dispatch(pending.invocation)) << command;
        auto answer = pending.wait();
        EXPECT_TRUE(answer) << command << " was never answered";
        return answer.value_or(Answer{false, "<none>"});
    }

    // Members are built in this order and destroyed in reverse, so the dispatcher goes before the
    // runtime it was given, and the storage goes last.
    testing::StorageSandbox sandbox_{testing::short_pool_timing(200ms)};
    TaskRuntime runtime_{2, 2};
    Dispatcher dispatcher_{runtime_, command_table()};
};

TEST_F(PreferenceCommandsTest, SetAndListThroughTheDispatcher) {
    Answer empty = call("get_all_user_preferences", json::object());
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.json_text, "[]");

    // The command takes no argument named "other"; it is ignored, not refused.
    Answer set = call("set_user_preference", json{{"key", "DATE_FORMAT"}, {"value", "YYYY-MM-DD"}, {"other", 1}});
    EXPECT_TRUE(set.ok);
    EXPECT_EQ(set.json_text, "null");
    // The list command takes no arguments, so a bytes payload does not disturb it.
    EXPECT_EQ(call("get_all_user_preferences", RawPayload{1}).json_text, R"([["DATE_FORMAT","YYYY-MM-DD"]])");

    // The second THEME replaces the first, and an empty value is still stored as a row: three rows
    // remain from four writes.
    EXPECT_TRUE(call("set_user_preference", json{{"key", "THEME"}, {"value", "A"}}).ok);
    EXPECT_TRUE(call("set_user_preference", json{{"key", "THEME"}, {"value", "B"}}).ok);
    EXPECT_TRUE(call("set_user_preference", json{{"key", "EMPTY"}, {"value", ""}}).ok);
    auto listed = json::parse(call("get_all_user_preferences", json::object()).json_text);
    // Sorted so that the test does not depend on the order in which rows are listed.
    std::vector<json> rows(listed.begin(), listed.end());
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(json(rows), json::parse(R"([["DATE_FORMAT","YYYY-MM-DD"],["EMPTY",""],["THEME","B"]])"));
}

TEST_F(PreferenceCommandsTest, BadInvocationsAnswerTheirTextAndWriteNothing) {
    // The one row that must survive. The refused calls mostly carry "light", so a write that
    // slipped through would show in the final comparison.
    ASSERT_TRUE(save_user_preference("THEME", "dark"));
    const std::string key_prefix = "invalid args `key` for command `set_user_preference`: ";
    const std::string value_prefix = "invalid args `value` for command `set_user_preference`: ";
    struct Case {
        const char* command;
        std::variant<json, RawPayload> arguments;
        std::string error;
    };
    // `key` is read before `value`, so a call lacking both names `key`. A null counts as present
    // but of the wrong type, unlike a missing name. In the nested braces, {{"mode", "light"}}
    // becomes a JSON object and {"light"} an array of one. The size cases are one byte over their
    // limits, 257 against 256 and 1,048,577 against 1,048,576, and their errors have no argument
    // prefix because both arguments were read successfully.
    const Case cases[] = {
        {"set_user_preference", json::object(), key_prefix + "command set_user_preference missing required key key"},
        {"set_user_preference", json{{"value", "light"}}, key_prefix + "command set_user_preference missing required key key"},
        {"set_user_preference", json{{"key", "THEME"}}, value_prefix + "command set_user_preference missing required key value"},
        {"set_user_preference", json{{"key", nullptr}, {"value", "light"}}, key_prefix + "invalid type: null, expected a string"},
        {"set_user_preference", json{{"key", "THEME"}, {"value", nullptr}}, value_prefix + "invalid type: null, expected a string"},
        {"set_user_preference", json{{"key", 1}, {"value", "light"}}, key_prefix + "invalid type: integer `1`, expected a string"},
        {"set_user_preference", json{{"key", "THEME"}, {"value", false}}, value_prefix + "invalid type: boolean `false`, expected a string"},
        {"set_user_preference", json{{"key", "THEME"}, {"value", {{"mode", "light"}}}}, value_prefix + "invalid type: map, expected a string"},
        {"set_user_preference", json{{"key", "THEME"}, {"value", {"light"}}}, value_prefix + "invalid type: sequence, expected a string"},
        {"set_user_preference", json{{"KEY", "THEME"}, {"value", "light"}}, key_prefix + "command set_user_preference missing required key key"},
        {"set_user_preference", json::array({"THEME", "light"}), key_prefix + "command set_user_preference missing required key key"},
        {"set_user_preference", json{{"key", std::string(257, 'K')}, {"value", "light"}},
         "Database error: preference key is longer than 256 bytes"},
        {"set_user_preference", json{{"key", "THEME"}, {"value", std::string((1 << 20) + 1, 'v')}},
         "Database error: preference value is larger than 1 MiB"},
        {"set_user_preference", RawPayload{'{', '}'},
         key_prefix + "command set_user_preference expected a value for key key but the IPC call used a bytes payload"},
    };
    for (const Case& c : cases) {
        Answer answer = call(c.command, c.arguments);
        EXPECT_FALSE(answer.ok) << c.error;
        // Errors are sent as JSON strings too, so the expected text needs the same quoting and
        // escaping.
        EXPECT_EQ(answer.json_text, json_string(c.error));
    }
    // Names that differ only in case or blanks never reach a command.
    for (const char* name : {"Set_user_preference", "set_user_preference ", " set_user_preference", "SET_USER_PREFERENCE"}) {
        // A refused dispatch is checked by its return value alone; waiting for an answer here
        // would cost the full ten seconds.
        PendingCall pending(name, json{{"key", "THEME"}, {"value", "light"}});
        EXPECT_FALSE(dispatcher_.dispatch(pending.invocation)) << name;
    }
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(load_all_user_preferences().value(), (Pairs{{"THEME", "dark"}}));
}

TEST_F(PreferenceCommandsTest, StorageFailuresAnswerDatabaseError) {
    auto pool = get_pool("user_preferences").value();
    {
        // Five held connections leave none for the command, which times out. The block's end
        // releases them, so the steps below can get one.
        std::vector<PooledConnection> held;
        for (int i = 0; i < 5; ++i) held.push_back(pool->get().value());
        Answer busy = call("set_user_preference", json{{"key", "THEME"}, {"value", "dark"}});
        EXPECT_FALSE(busy.ok);
        EXPECT_EQ(busy.json_text,
                  json_string("Database error: Failed to get prefs connection: timed out waiting for connection"));
    }
    {
        // This connection also goes back before the list command runs, so that call fails on the
        // missing table and not on the pool.
        auto connection = pool->get().value();
        ASSERT_TRUE(connection->exec("DROP TABLE user_preferences"));
    }
    Answer unreadable = call("get_all_user_preferences", json::object());
    EXPECT_FALSE(unreadable.ok);
    EXPECT_EQ(unreadable.json_text, json_string("Database error: no such table: user_preferences"));
}

}  // namespace
}  // namespace kestrune
