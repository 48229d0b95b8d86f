/*
 * Checks the dispatcher with small command tables built for the tests, whose bodies answer
 * something easy to recognise. A PendingCall carries an invocation and its awaited answer: a test
 * dispatches it, waits, and compares the success flag and the JSON text. The cases move from
 * matching names through decoding arguments and passing handles to error texts, exceptions and
 * answers that overtake each other. The last test uses a Responder alone and holds it to a single
 * delivery.
 */
#include "app/dispatcher.hpp"

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "app/command.hpp"
#include "database/page_query/query_options.hpp"
#include "invocation_fixture.hpp"

namespace kestrune {
namespace {

using nlohmann::json;
using testing::PendingCall;
using testing::json_string;

// The names the application serves, each bound here to a body that answers
// with its own name.
const char* const kCommandNames[] = {
    "get_table_data", "get_alert_data", "set_user_preference", "get_all_user_preferences", "is_maximized",
    "maximize", "unmaximize", "restore", "toggle_maximize", "minimize", "close", "exit_app", "snap_left",
    "snap_right", "get_snap_targets", "create_unauth_session", "create_auth_session", "register_device",
    "send_telemetry", "read_device_id", "read_entitlements", "run_tool_command", "get_all_toolbox_items",
};

// Answering with its own name shows which entry the dispatcher picked. Capturing the bare pointer
// is enough, because the names are string literals and outlive every table.
CommandTable names_only_table() {
    CommandTable table;
    for (const char* name : kCommandNames)
        table.push_back({name, command([name]() -> CommandResult { return json(name); })});
    return table;
}

// GoogleTest builds a new fixture for each test, so no runtime is shared between them. The tests
// keep their dispatcher as a local, which is destroyed before this runtime.
struct DispatcherTest : ::testing::Test {
    TaskRuntime runtime{2, 2};
};

TEST_F(DispatcherTest, MatchesNamesByExactBytes) {
    const CommandTable table = names_only_table();
    Dispatcher dispatcher(runtime, table);
    for (const char* name : kCommandNames) {
        PendingCall call(name, json::object());
        ASSERT_TRUE(dispatcher.dispatch(call.invocation)) << name;
        auto answer = call.wait();
        ASSERT_TRUE(answer) << name;
        EXPECT_TRUE(answer->ok);
        EXPECT_EQ(answer->json_text, json_string(name));
    }
    // Near misses that a looser comparison would let through: other case, blanks or a tab at the
    // ends, a prefix and a longer name. The explicit length of 6 keeps the zero byte after
    // `close`, which a C string comparison would not see.
    const std::string declined[] = {
        "Close", "close ", " close", "", "CLOSE", "clos", "closes", "get_table_data\t", "exit-app",
        std::string("close\0", 6), "plugin:opener|open_url", "get_all_user_preferences_", "unknown_command",
    };
    for (const std::string& name : declined) {
        PendingCall call(name, json::object());
        EXPECT_FALSE(dispatcher.dispatch(call.invocation)) << '"' << name << '"';
        // Declined invocations stay whole, so the shell can still reject them.
        EXPECT_EQ(call.invocation.command, name);
        EXPECT_FALSE(call.invocation.respond.answered());
    }
    // The name goes into the text untrimmed, so `close ` leaves two blanks before `not`, and so
    // does the empty name.
    EXPECT_EQ(command_not_found_text("close "), "Command close  not found");
    EXPECT_EQ(command_not_found_text(""), "Command  not found");
}

// A command shaped like the preference setter, recording the bodies that ran.
struct RecordingTable {
    // Guards the vector inside the command body. The tests read it without the lock, but only
    // after the calls they made have been answered.
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> writes;
    CommandTable table;

    // The setter's body captures `this`. The mutex member rules out copying and moving the struct,
    // so that pointer stays right as long as the object lives, and the object has to outlive the
    // calls made through its table.
    RecordingTable() {
        table.push_back({"set_user_preference", command(
                                                    [this](std::string key, std::string value) -> CommandResult {
                                                        std::lock_guard lock(mutex);
                                                        writes.emplace_back(std::move(key), std::move(value));
                                                        // Becomes the JSON text `null`, the answer of a
                                                        // command that succeeds without a value.
                                                        return nullptr;
                                                    },
                                                    string_arg("key"), string_arg("value"))});
        // Answers only the table name, which is enough to show that the decoded options reached
        // the body.
        table.push_back({"get_table_data", command(
                                               [](QueryOptions options) -> CommandResult { return json(options.table); },
                                               json_arg("options", decode_query_options_arg))});
        // Declares no arguments, so tests can use it to show that an unread payload cannot make a
        // call fail.
        table.push_back({"get_alert_data", command([]() -> CommandResult { return json::array(); })});
    }
};

TEST_F(DispatcherTest, DecodesArgumentsInOrderWithTheirTexts) {
    RecordingTable commands;
    Dispatcher dispatcher(runtime, commands.table);
    // Bytes have no members to look up, so this payload must get an error text of its own instead
    // of the one for a missing key.
    const RawPayload bytes{0x7b, 0x7d};
    struct Case {
        const char* command;
        std::variant<json, RawPayload> arguments;
        const char* error;
    };
    // Decoding goes from left to right and stops at the first failure: with `key` true and `value`
    // an array, only `key` is reported. Names are compared exactly, so `Key` counts as missing,
    // and an array or null in place of the object is treated as an object without the key. A null
    // member is present but of the wrong type, which gives a different text from a missing one.
    const Case cases[] = {
        {"set_user_preference", json::object(),
         "invalid args `key` for command `set_user_preference`: command set_user_preference missing required key key"},
        {"set_user_preference", json{{"key", "A"}},
         "invalid args `value` for command `set_user_preference`: command set_user_preference missing required key value"},
        {"set_user_preference", json{{"key", 1}, {"value", "x"}},
         "invalid args `key` for command `set_user_preference`: invalid type: integer `1`, expected a string"},
        {"set_user_preference", json{{"key", nullptr}, {"value", "x"}},
         "invalid args `key` for command `set_user_preference`: invalid type: null, expected a string"},
        {"set_user_preference", json{{"key", "A"}, {"value", 1.5}},
         "invalid args `value` for command `set_user_preference`: invalid type: floating point `1.5`, expected a string"},
        {"set_user_preference", json{{"key", true}, {"value", json::array()}},
         "invalid args `key` for command `set_user_preference`: invalid type: boolean `true`, expected a string"},
        {"set_user_preference", json{{"key", "A"}, {"value", json::object()}},
         "invalid args `value` for command `set_user_preference`: invalid type: map, expected a string"},
        {"set_user_preference", json{{"Key", "A"}, {"value", "x"}},
         "invalid args `key` for command `set_user_preference`: command set_user_preference missing required key key"},
        {"set_user_preference", json::array({"A", "x"}),
         "invalid args `key` for command `set_user_preference`: command set_user_preference missing required key key"},
        {"set_user_preference", json(nullptr),
         "invalid args `key` for command `set_user_preference`: command set_user_preference missing required key key"},
        {"set_user_preference", bytes,
         "invalid args `key` for command `set_user_preference`: command set_user_preference expected a value for key "
         "key but the IPC call used a bytes payload"},
        {"get_table_data", json::object(),
         "invalid args `options` for command `get_table_data`: command get_table_data missing required key options"},
        {"get_table_data", json{{"options", nullptr}},
         "invalid args `options` for command `get_table_data`: invalid type: null, expected struct QueryOptions"},
        {"get_table_data", json{{"options", json::object()}},
         "invalid args `options` for command `get_table_data`: missing field `table`"},
    };
    for (const Case& c : cases) {
        PendingCall call(c.command, c.arguments);
        // A known name is accepted even when its arguments are bad; the refusal arrives as the
        // call's answer, not as a false return.
        ASSERT_TRUE(dispatcher.dispatch(call.invocation));
        auto answer = call.wait();
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->ok) << c.error;
        EXPECT_EQ(answer->json_text, json_string(c.error));
    }
    EXPECT_TRUE(commands.writes.empty()) << "a rejected call ran its body";
}

TEST_F(DispatcherTest, IgnoresWhatACommandDoesNotRead) {
    RecordingTable commands;
    Dispatcher dispatcher(runtime, commands.table);

    // Arguments are bound by name, so neither the written order nor the unread member `extra`
    // matters. The recorded pair below shows that each text reached its own parameter.
    PendingCall set("set_user_preference", json{{"value", "YYYY-MM-DD"}, {"key", "DATE_FORMAT"}, {"extra", {1, 2}}});
    ASSERT_TRUE(dispatcher.dispatch(set.invocation));
    auto answer = set.wait();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok);
    EXPECT_EQ(answer->json_text, "null");
    ASSERT_EQ(commands.writes.size(), 1u);
    EXPECT_EQ(commands.writes[0], std::make_pair(std::string("DATE_FORMAT"), std::string("YYYY-MM-DD")));

    // Bytes, a bare string and an object with a foreign member: the setter above would reject each
    // of them for its missing `key`, but a command without arguments has nothing to decode.
    for (std::variant<json, RawPayload> arguments : {std::variant<json, RawPayload>(RawPayload{1, 2, 3}),
                                                     std::variant<json, RawPayload>(json("text")),
                                                     std::variant<json, RawPayload>(json{{"foo", 1}})}) {
        PendingCall alerts("get_alert_data", arguments);
        ASSERT_TRUE(dispatcher.dispatch(alerts.invocation));
        auto alert_answer = alerts.wait();
        ASSERT_TRUE(alert_answer);
        EXPECT_TRUE(alert_answer->ok);
        EXPECT_EQ(alert_answer->json_text, "[]");
    }

    // The options are also accepted as an array read by position. Its first element becomes the
    // table name, which the body sends back.
    PendingCall query("get_table_data", json{{"options", json::parse(R"(["event_logs",[],25,0])")}});
    ASSERT_TRUE(dispatcher.dispatch(query.invocation));
    auto query_answer = query.wait();
    ASSERT_TRUE(query_answer);
    EXPECT_EQ(query_answer->json_text, R"("event_logs")");
}

// Only their identity matters here: every request succeeds and changes nothing.
class FakeWindow : public WindowHandle {
public:
    const std::string& label() const override { return label_; }
    Result<bool> is_maximized() override { return false; }
    Status maximize() override { return {}; }
    Status unmaximize() override { return {}; }
    Status minimize() override { return {}; }
    Status close() override { return {}; }
    Status set_position(std::int32_t, std::int32_t) override { return {}; }
    Status set_size(std::uint32_t, std::uint32_t) override { return {}; }
    // An empty optional inside a successful result: the query worked and there is no monitor,
    // which is not the same as an error.
    Result<std::optional<MonitorGeometry>> current_monitor() override { return std::nullopt; }

private:
    std::string label_ = "main";
};
class FakeApp : public AppHandle {
public:
    // Must do nothing, since really ending the process would end the test run with it.
    void exit(int) override {}
};

TEST_F(DispatcherTest, HandsTheCallingWindowAndTheApplication) {
    CommandTable table;
    auto window = std::make_shared<FakeWindow>();
    auto app = std::make_shared<FakeApp>();
    // Both bodies compare addresses with the local handles, so any other window or application
    // object would answer false.
    table.push_back({"maximize", command(
                                     [&](std::shared_ptr<WindowHandle> got) -> CommandResult {
                                         return got.get() == window.get();
                                     },
                                     window_arg())});
    table.push_back({"exit_app", command(
                                     [&](std::shared_ptr<AppHandle> got) -> CommandResult { return got.get() == app.get(); },
                                     app_arg())});
    Dispatcher dispatcher(runtime, table);
    for (const char* name : {"maximize", "exit_app"}) {
        // The handles come from the invocation and not from its arguments, so an empty bytes
        // payload is enough. They have to be set before dispatching, because the command may run
        // as soon as dispatch is called.
        PendingCall call(name, RawPayload{});
        call.invocation.window = window;
        call.invocation.app = app;
        ASSERT_TRUE(dispatcher.dispatch(call.invocation));
        auto answer = call.wait();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->json_text, "true") << name;
    }
}

TEST_F(DispatcherTest, AnswersErrorTextsAsJsonStringsAndSurvivesAbnormalEnds) {
    CommandTable table;
    // An ordinary failure whose text needs escaping: the quotes and the line break must arrive as
    // `\"` and `\n` within one JSON string.
    table.push_back({"get_alert_data", command([]() -> CommandResult {
                         return std::unexpected(std::string("Query failed: \"quoted\"\nnext line"));
                     })});
    // Throws inside the work handed to the blocking pool, whereas read_device_id below throws in
    // the command body itself. Both ways must end in an answer with the same prefix, or the caller
    // would wait for nothing.
    table.push_back({"get_table_data", command([]() -> CommandOutcome {
                         return CommandOutcome::on_blocking_pool([]() -> CommandResult {
                             throw std::runtime_error("disk gone");
                         });
                     })});
    table.push_back({"read_device_id", command([]() -> CommandResult { throw std::logic_error("bug"); })});
    // nlohmann's dump throws on this byte by default, so the case passes only if the answer is
    // written with invalid bytes replaced. The expected text holds the UTF-8 form of U+FFFD.
    table.push_back({"send_telemetry", command([]() -> CommandResult { return json("\xff"); })});
    Dispatcher dispatcher(runtime, table);
    struct Case { const char* command; bool ok; std::string json_text; };
    const Case cases[] = {
        {"get_alert_data", false, R"("Query failed: \"quoted\"\nnext line")"},
        {"get_table_data", false, json_string("task ended abnormally: disk gone")},
        {"read_device_id", false, json_string("task ended abnormally: bug")},
        // Invalid UTF-8 in an answer is replaced, never an exception.
        {"send_telemetry", true, "\"\xEF\xBF\xBD\""},
    };
    // The cases share one dispatcher and one runtime, so each later answer also shows that the
    // exceptions before it left both in working order.
    for (const Case& c : cases) {
        PendingCall call(c.command, json::object());
        ASSERT_TRUE(dispatcher.dispatch(call.invocation));
        auto answer = call.wait();
        ASSERT_TRUE(answer) << c.command;
        EXPECT_EQ(answer->ok, c.ok) << c.command;
        EXPECT_EQ(answer->json_text, c.json_text) << c.command;
    }
}

TEST(DispatcherConcurrency, AnswersInTheOrderTasksEndWithoutHoldingAWorker) {
    // One worker only: the slow query's work waits on the blocking pool, so
    // the worker is free for the second call, which is answered first.
    TaskRuntime runtime(1, 2);
    // Holds the slow query until the test lets it go, so the order of the answers depends on this
    // gate and not on timing.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    // Atomic because the two jobs may count at the same moment on different threads.
    std::atomic<int> started{0};
    CommandTable table;
    table.push_back({"get_table_data", command(
                                           [&](QueryOptions options) -> CommandOutcome {
                                               // `options` is copied, since the outer body may have
                                               // returned, and its parameter with it, by the time
                                               // the pool runs this work. The gate and the counter
                                               // are taken by reference and belong to the test,
                                               // which waits for both answers.
                                               return CommandOutcome::on_blocking_pool([&, options]() -> CommandResult {
                                                   ++started;
                                                   // While the slow job blocks here it keeps its pool
                                                   // thread, so the fast one needs a second thread to
                                                   // get through.
                                                   if (options.table == "slow") opened.wait();
                                                   return json(options.table);
                                               });
                                           },
                                           json_arg("options", decode_query_options_arg))});
    Dispatcher dispatcher(runtime, table);

    // Only the first element matters to the body: it is the table name, and `slow` is the one that
    // waits at the gate.
    PendingCall slow("get_table_data", json{{"options", {"slow", json::array(), 1, 0}}});
    PendingCall fast("get_table_data", json{{"options", {"fast", json::array(), 1, 0}}});
    ASSERT_TRUE(dispatcher.dispatch(slow.invocation));
    ASSERT_TRUE(dispatcher.dispatch(fast.invocation));

    // Waiting for the second call first is the point of the test: if the slow job held the only
    // worker, this answer would not come.
    auto fast_answer = fast.wait();
    ASSERT_TRUE(fast_answer);
    EXPECT_EQ(fast_answer->json_text, R"("fast")");
    // A timeout of zero only asks for the state. The gate is still closed, so the slow call cannot
    // have been answered by its body.
    EXPECT_NE(slow.answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);

    // Must come after the check above, because from here on the slow job may finish at any moment.
    gate.set_value();
    auto slow_answer = slow.wait();
    ASSERT_TRUE(slow_answer);
    EXPECT_EQ(slow_answer->json_text, R"("slow")");
    // With both answers in hand, a count of 2 shows that neither job ran twice.
    EXPECT_EQ(started.load(), 2);
}

TEST(ResponderTest, AnswersOnlyOnce) {
    int deliveries = 0;
    std::string last;
    // The results below are read without any waiting, so the callback has to run within the
    // answering call itself.
    Responder respond([&](bool, std::string text) {
        ++deliveries;
        last = std::move(text);
    });
    EXPECT_FALSE(respond.answered());
    respond.resolve(json{{"a", 1}});
    // A late refusal and a late full result must both be dropped, whichever method brings them,
    // without an exception and without a second delivery.
    respond.reject("late");
    respond.answer(CommandResult(nullptr));
    EXPECT_TRUE(respond.answered());
    EXPECT_EQ(deliveries, 1);
    // Still the text of the first answer, handed to the callback as finished JSON text.
    EXPECT_EQ(last, R"({"a":1})");
}

}  // namespace
}  // namespace kestrune
