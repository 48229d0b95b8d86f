/*
 * Drives the bridge router with raw message text, as a page would send it, and checks what comes
 * back or what gets called. Fake pages and a fake opener record each call, and a small dispatcher
 * knows one command. Messages with an id are answered through the page's reply; drag and link
 * reports have none and show only in the recorded calls. Each test gets a fresh router, so
 * listener ids and counters start anew.
 */
#include "shell/bridge_router.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/permissions.hpp"
#include "shell/bridge_message.hpp"

namespace kestrune {
namespace {

// Stands for one page in a window. The label and the origin flag are set apart, so a test can have
// a page with a trusted label but a foreign origin.
class FakePage final : public Page {
public:
    FakePage(std::string label, bool app_origin) : label_(std::move(label)), app_origin_(app_origin) {}

    std::vector<std::string> replies;  // "id ok value"
    std::vector<std::string> calls;    // "callback payload"
    std::vector<bool> drags;

    const std::string& window_label() const override { return label_; }
    bool is_app_origin() const override { return app_origin_; }
    // No window control exists here, so window commands that need one cannot be tested with this
    // page.
    std::shared_ptr<WindowControl> window() override { return nullptr; }
    void reply(std::uint64_t id, bool ok, const std::string& value) override {
        replies.push_back(std::to_string(id) + (ok ? " ok " : " err ") + value);
    }
    void call(std::uint64_t callback, const std::string& payload) override {
        calls.push_back(std::to_string(callback) + " " + payload);
    }
    // Records true for a double press and false for a single one.
    void begin_window_drag(bool double_press) override { drags.push_back(double_press); }

private:
    std::string label_;
    bool app_origin_;
};

// Reports success for any address. The opener judges nothing itself, so the recorded list shows
// what the router let through.
class FakeOpener final : public Opener {
public:
    std::vector<std::string> opened;
    Status open_url(const std::string& url) override {
        opened.push_back(url);
        return {};
    }
};

// The dispatcher and the memory callback capture this fixture, so they write straight into its
// members.
class BridgeRouterTest : public ::testing::Test {
protected:
    std::shared_ptr<FakePage> main = std::make_shared<FakePage>("main", true);
    std::shared_ptr<FakePage> alert = std::make_shared<FakePage>("utility-alert", true);
    AppPermissions permissions;
    FakeOpener opener;
    std::vector<std::string> dispatched;  // "command args"
    BridgeRouter router{permissions, opener,
                        [this](ShellInvocation& call) {
                            // Returning false tells the router that the application has no such
                            // command, which becomes the "not found" reply.
                            if (call.command != "get_alert_data") return false;
                            dispatched.push_back(call.command + " " + call.args_json);
                            call.respond(true, "[]");
                            return true;
                        },
                        nullptr, ShellIdentity{"kestrune", "2.0.43", "com.kestrune"},
                        [this] { ++large_messages_handled; }};
    // Declared after the router whose callback increments it. That works because the callback runs
    // only when a message is handled, after all members are initialised.
    int large_messages_handled = 0;

    std::string send(const std::shared_ptr<FakePage>& page, const std::string& message) {
        page->replies.clear();
        router.handle(page, message);
        return page->replies.empty() ? "<none>" : page->replies.back();
    }
};

TEST_F(BridgeRouterTest, ApplicationCommandsGoToTheDispatcher) {
    EXPECT_EQ(send(main, R"({"id":1,"cmd":"get_alert_data","args":{"a":[1]}})"), "1 ok []");
    EXPECT_EQ(send(alert, R"({"id":2,"cmd":"get_alert_data"})"), "2 ok []");
    // A message without "args" reaches the dispatcher with an empty object.
    EXPECT_EQ(dispatched, (std::vector<std::string>{R"(get_alert_data {"a":[1]})", "get_alert_data {}"}));
    EXPECT_EQ(send(main, R"({"id":3,"cmd":"Close","args":{}})"), R"(3 err "Command Close not found")");
    // The empty name leaves two spaces in the text.
    EXPECT_EQ(send(main, R"({"id":4,"cmd":"","args":{}})"), R"(4 err "Command  not found")");
    // A page from another origin still reaches the application's commands.
    auto foreign = std::make_shared<FakePage>("main", false);
    EXPECT_EQ(send(foreign, R"({"id":5,"cmd":"get_alert_data"})"), "5 ok []");
}

// The wording tells which step stopped a command: "plugin fs not found" for an unknown plugin,
// "not allowed by ACL" for a missing permission, and "Command ... not found" for a permitted
// command that nothing handles.
TEST_F(BridgeRouterTest, PluginCommandsPassThePermissionCheckFirst) {
    EXPECT_EQ(send(main, R"({"id":1,"cmd":"plugin:fs|read_file","args":{}})"), R"(1 err "plugin fs not found")");
    EXPECT_EQ(send(main, R"({"id":2,"cmd":"plugin:window|minimize","args":{}})"),
              R"(2 err "Command plugin:window|minimize not allowed by ACL")");
    EXPECT_EQ(send(alert, R"({"id":3,"cmd":"plugin:screenshots|get_window_screenshot"})"),
              R"(3 err "Command plugin:screenshots|get_window_screenshot not allowed by ACL")");
    // A window label without any permissions is refused even the version, which the main window
    // may read.
    auto other = std::make_shared<FakePage>("settings", true);
    EXPECT_EQ(send(other, R"({"id":4,"cmd":"plugin:app|version"})"),
              R"(4 err "Command plugin:app|version not allowed by ACL")");
    EXPECT_EQ(send(main, R"({"id":5,"cmd":"plugin:app|version"})"), R"(5 ok "2.0.43")");
    EXPECT_EQ(send(main, R"({"id":6,"cmd":"plugin:window|title"})"),
              R"(6 err "Command plugin:window|title not found")");
    // The update check runs only at start: no page can start a download or an install.
    EXPECT_EQ(send(alert, R"({"id":7,"cmd":"plugin:updater|download_and_install"})"),
              R"(7 err "Command plugin:updater|download_and_install not found")");
}

TEST_F(BridgeRouterTest, OpenerOpensOnlyPermittedAddresses) {
    EXPECT_EQ(send(main, R"({"id":1,"cmd":"plugin:opener|open_url","args":{"url":"https://example.org/x"}})"),
              "1 ok null");
    EXPECT_EQ(send(alert, R"({"id":2,"cmd":"plugin:opener|open_url","args":{"url":"mailto:a@b.c"}})"), "2 ok null");
    EXPECT_EQ(send(main, R"({"id":3,"cmd":"plugin:opener|open_url","args":{"url":"file:///etc/passwd"}})"),
              R"(3 err "Not allowed to open url file:///etc/passwd")");
    // Naming a program to open the address with is refused, although the address alone would do.
    EXPECT_EQ(send(main, R"({"id":4,"cmd":"plugin:opener|open_url","args":{"url":"https://a","with":"sh"}})"),
              R"(4 err "Not allowed to open url https://a with \"sh\"")");
    // A missing argument and one of the wrong type are reported apart, both before any address is
    // judged.
    EXPECT_EQ(send(main, R"({"id":5,"cmd":"plugin:opener|open_url","args":{}})"),
              "5 err \"invalid args `url` for command `open_url`: command open_url missing required key url\"");
    EXPECT_EQ(send(main, R"({"id":6,"cmd":"plugin:opener|open_url","args":{"url":1}})"),
              "6 err \"invalid args `url` for command `open_url`: invalid type: integer `1`, expected a string\"");
    // A link cut at a control character would open something else than was checked.
    EXPECT_EQ(send(main, R"({"id":7,"cmd":"plugin:opener|open_url","args":{"url":"http://a\u0000file:///etc/passwd"}})"),
              R"(7 err "Not allowed to open url http://a\u0000file:///etc/passwd")");
    EXPECT_EQ(send(main, R"({"id":8,"cmd":"plugin:opener|open_url","args":{"url":"https://example.org/\nfile:///etc/passwd"}})"),
              R"(8 err "Not allowed to open url https://example.org/\nfile:///etc/passwd")");
    // Of the eight requests only the two permitted ones reached the opener.
    EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://example.org/x", "mailto:a@b.c"}));
}

TEST_F(BridgeRouterTest, EventsReachTheirListenersUntilUnlistened) {
    // The handler, 7, is the page's callback number; the reply, 1, is the listener's id, which
    // unlisten needs later.
    EXPECT_EQ(send(alert, R"({"id":1,"cmd":"plugin:event|listen","args":{"event":"database-changed","target":{"kind":"Any"},"handler":7}})"),
              "1 ok 1");
    EXPECT_EQ(send(main, R"({"id":2,"cmd":"plugin:event|emit","args":{"event":"database-changed","payload":{"t":1}}})"),
              "2 ok null");
    // The main page emitted this and the alert page hears it: the call goes to callback 7 and
    // carries the event name, the listener id and the payload.
    EXPECT_EQ(alert->calls, std::vector<std::string>{R"(7 {"event":"database-changed","id":1,"payload":{"t":1}})"});
    // An event of another name must leave the count at 1.
    router.events().emit("other", "null");
    EXPECT_EQ(alert->calls.size(), 1u);

    // Another page cannot remove the alert window's listener.
    send(main, R"({"id":3,"cmd":"plugin:event|unlisten","args":{"event":"database-changed","eventId":1}})");
    router.events().emit("database-changed", "2");
    // The rise from 1 to 2 proves the listener is still there.
    EXPECT_EQ(alert->calls.size(), 2u);

    EXPECT_EQ(send(alert, R"({"id":4,"cmd":"plugin:event|unlisten","args":{"event":"database-changed","eventId":1}})"),
              "4 ok null");
    router.events().emit("database-changed", "3");
    // The count stays at 2, so this event was no longer delivered.
    EXPECT_EQ(alert->calls.size(), 2u);
}

// A page can go away without unlistening, so the hub may not keep it alive or call it afterwards.
TEST_F(BridgeRouterTest, ListenersOfAGonePageAreDropped) {
    auto page = std::make_shared<FakePage>("main", true);
    send(page, R"({"id":1,"cmd":"plugin:event|listen","args":{"event":"e","handler":1}})");
    std::weak_ptr<FakePage> watch = page;
    // Drops the last strong reference; send and the router must not have kept one.
    page.reset();
    EXPECT_TRUE(watch.expired());  // the hub holds no strong reference
    // Emitting to the vanished page has to pass quietly.
    router.events().emit("e", "null");
}

TEST_F(BridgeRouterTest, MalformedMessagesAreDroppedOrRejected) {
    // Without an id there is no call to answer, so such messages are dropped.
    EXPECT_EQ(send(main, "not json"), "<none>");
    EXPECT_EQ(send(main, R"([1,2])"), "<none>");
    // A message whose id leads it, as the bridge script writes them, is answered even when the rest does not read.
    EXPECT_EQ(send(main, R"({"id":1,"cmd":"get_alert_data","args":{"a":1e400}})"), R"(1 err "invalid message: not JSON")");
    EXPECT_EQ(send(main, R"( { "id" : 7 , "cmd":"get_alert_data","args":{)"), R"(7 err "invalid message: not JSON")");
    // This id is 2^64, one more than an unsigned 64-bit number can hold, so it counts as none.
    EXPECT_EQ(send(main, R"({"id":18446744073709551616,"cmd":"x",)"), "<none>");
    // The id is there but does not come first, and the rest does not parse, so it is not found.
    EXPECT_EQ(send(main, R"({"cmd":"get_alert_data","id":8,)"), "<none>");
    EXPECT_EQ(send(main, R"({"cmd":"close"})"), "<none>");
    // Ids are unsigned, so a negative one cannot be answered.
    EXPECT_EQ(send(main, R"({"id":-1,"cmd":"close"})"), "<none>");
    EXPECT_EQ(send(main, R"({"id":1,"cmd":5})"), R"(1 err "invalid message: no command name")");
    EXPECT_EQ(send(main, R"({"id":2,"cmd":"plugin:event|listen","args":{"event":"e","handler":"x"}})"),
              "2 err \"invalid args `handler` for command `listen`: invalid type: string \\\"x\\\", expected u64\"");
}

TEST_F(BridgeRouterTest, DeeplyNestedMessagesAreRejectedWithoutCrashing) {
    // Makes balanced brackets, for example "[[]]" for 2.
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // So many levels could exhaust the stack of a recursive reader, so the depth must be checked
    // without descending.
    EXPECT_EQ(send(main, R"({"id":1,"cmd":"get_alert_data","args":{"a":)" + nested(200'000) + "}}"),
              R"(1 err "invalid message: nested more than 64 levels deep")");
    // The message object and "args" take two levels, so 62 arrays reach 64 and are allowed, while
    // 63 make 65 and are refused.
    EXPECT_EQ(send(main, R"({"id":2,"cmd":"get_alert_data","args":{"a":)" + nested(62) + "}}"), "2 ok []");
    EXPECT_EQ(send(main, R"({"id":3,"cmd":"get_alert_data","args":{"a":)" + nested(63) + "}}"),
              R"(3 err "invalid message: nested more than 64 levels deep")");
    // Brackets inside strings are text, not nesting.
    EXPECT_EQ(send(main, R"({"id":4,"cmd":"get_alert_data","args":{"a":")" + std::string(500, '[') + "\"}}"),
              "4 ok []");
}

TEST_F(BridgeRouterTest, MessagesOverTheSizeLimitAreRefusedUnread) {
    // Puts the value into an otherwise fixed message, so the message's length is the value's plus
    // a constant for ids of one digit.
    const auto with_value = [](std::uint64_t id, const std::string& value) {
        return R"({"id":)" + std::to_string(id) + R"(,"cmd":"get_alert_data","args":{"value":")" + value + "\"}}";
    };
    // The largest honest message: a preference value of 1 MiB that escaping made six times longer.
    std::string escaped;
    // Each escape takes six characters for one byte of text, so 1 MiB grows to 6144 KiB. The limit
    // of 6208 KiB leaves 64 KiB for the rest of the message.
    for (int i = 0; i < 1024 * 1024; ++i) escaped += "\\u0001";
    EXPECT_EQ(send(main, with_value(1, escaped)), "1 ok []");
    const std::string limit_text = R"(err "invalid message: larger than 6208 KiB")";
    // Not JSON past its head: refused for its size alone, never decoded.
    EXPECT_EQ(send(main, with_value(2, std::string(kMaxBridgeMessageBytes, '['))), "2 " + limit_text);
    // Subtracting the length of the same message with an empty value makes the total exactly the
    // limit, which is still accepted. One more character, below, is refused.
    const std::string exact = with_value(3, std::string(kMaxBridgeMessageBytes - with_value(3, "").size(), 'a'));
    EXPECT_EQ(send(main, exact), "3 ok []");
    EXPECT_EQ(send(main, with_value(4, std::string(kMaxBridgeMessageBytes - with_value(4, "").size() + 1, 'a'))),
              "4 " + limit_text);
    // Too large and without a leading id, so there is nobody to answer.
    EXPECT_EQ(send(main, "{\"cmd\":\"x\"," + std::string(kMaxBridgeMessageBytes, ' ') + "}"), "<none>");
    // A shell that found the message too long hands over only its head.
    main->replies.clear();
    // The head is cut in the middle of a string, but it begins with the id, so the refusal still
    // finds its call.
    router.handle(main, oversized_bridge_message(R"({"id":5,"cmd":"get_alert_data","args":{"v":"aaaa)"));
    EXPECT_EQ(main->replies, std::vector<std::string>{"5 " + limit_text});
}

// A large message leaves its memory free in the heap whatever became of it,
// not only when a command took it.
TEST_F(BridgeRouterTest, EveryLargeMessageIsFollowedByTheMemoryRelease) {
    // As long as the threshold by itself, so any message around it counts as large.
    const std::string filler(kLargeBridgeMessageBytes, 'a');
    // Also serves as the measure of the fixed part in the second case: a filler of the threshold
    // minus this length minus 1 gives a message one byte below the threshold.
    const std::string just_small = R"({"id":1,"cmd":"get_alert_data","args":{"v":""}})";
    struct Case {
        const char* what;
        std::string message;
        std::string reply;
        int releases;
    };
    // Covers each way a large message can end: taken by a command, unknown, unreadable, without an
    // id, handled by a plugin or over the limit. Each must cause exactly one release, and the two
    // small ones none.
    const std::vector<Case> cases = {
        {"small", just_small, "1 ok []", 0},
        {"one byte short of large", R"({"id":1,"cmd":"get_alert_data","args":{"v":")" +
             std::string(kLargeBridgeMessageBytes - just_small.size() - 1, 'a') + "\"}}",
         "1 ok []", 0},
        {"a command's", R"({"id":2,"cmd":"get_alert_data","args":{"v":")" + filler + "\"}}", "2 ok []", 1},
        {"an unknown command's", R"({"id":3,"cmd":"no_such_command","args":{"v":")" + filler + "\"}}",
         R"(3 err "Command no_such_command not found")", 1},
        {"not JSON", R"({"id":4,"cmd":"no_such_command","args":{"v":")" + filler, R"(4 err "invalid message: not JSON")",
         1},
        {"without an id", R"({"cmd":"no_such_command","args":{"v":")" + filler + "\"}}", "<none>", 1},
        {"a plugin's", R"({"id":5,"cmd":"plugin:app|version","args":{"v":")" + filler + "\"}}", R"(5 ok "2.0.43")",
         1},
        {"over the size limit", R"({"id":6,"cmd":"x","args":{"v":")" + std::string(kMaxBridgeMessageBytes, 'a'),
         R"(6 err "invalid message: larger than 6208 KiB")", 1},
    };
    for (const Case& c : cases) {
        // All cases share one router, so the count starts again for each.
        large_messages_handled = 0;
        EXPECT_EQ(send(main, c.message), c.reply) << c.what;
        EXPECT_EQ(large_messages_handled, c.releases) << c.what;
    }
    large_messages_handled = 0;
    // This head is short, but it stands for a message found too long, so the release is still due.
    router.handle(main, oversized_bridge_message(R"({"id":7,"cmd":"x")"));
    EXPECT_EQ(large_messages_handled, 1) << "a head handed over by a shell";
}

// JSON.stringify writes half of a surrogate pair as an escape that no UTF-8
// text can hold; the router reads it as the browser reads such text.
TEST_F(BridgeRouterTest, TextThePageCannotEncodeReadsAsTheReplacementCharacter) {
    struct Case {
        const char* what;
        std::string args;
        std::string read_as;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // In "two high halves" the first half has no partner and becomes U+FFFD, while the second
    // joins the low half as one emoji. An escaped backslash before "ud83d" is plain text and
    // stays. In the last case the bytes ED A0 BD are replaced one by one, giving three marks, then
    // z, then one more for FF.
    const std::vector<Case> cases = {
        {"a lone high surrogate", R"({"raw":"x\ud83d"})", R"({"raw":"x)" + fffd + R"("})"},
        {"a lone low surrogate", R"({"raw":"\uDE00y"})", R"({"raw":")" + fffd + R"(y"})"},
        {"half an emoji at the end", R"({"raw":"\ud83d","toolType":"GUI"})", R"({"raw":")" + fffd + R"(","toolType":"GUI"})"},
        {"two high halves", R"({"a":"\ud83d\ud83d\ude00"})", R"({"a":")" + fffd + "\xF0\x9F\x98\x80\"}"},
        {"a whole pair, untouched", R"({"a":"\ud83d\ude00"})", "{\"a\":\"\xF0\x9F\x98\x80\"}"},
        {"an escaped backslash before u", R"({"a":"\\ud83d"})", R"({"a":"\\ud83d"})"},
        {"in a member no command reads", R"({"ignored":["\udc00"]})", R"({"ignored":[")" + fffd + R"("]})"},
        {"bytes that are not UTF-8", "{\"a\":\"\xED\xA0\xBDz\xFF\"}", "{\"a\":\"" + fffd + fffd + fffd + "z" + fffd + "\"}"},
    };
    std::uint64_t id = 0;
    for (const Case& c : cases) {
        // Cleared for each case, so the comparison below also proves that the command ran exactly
        // once.
        dispatched.clear();
        ++id;
        EXPECT_EQ(send(main, R"({"id":)" + std::to_string(id) + R"(,"cmd":"get_alert_data","args":)" + c.args + "}"),
                  std::to_string(id) + " ok []")
            << c.what;
        // The dispatcher receives the arguments written out again, with characters as UTF-8 and
        // not as escapes.
        EXPECT_EQ(dispatched, std::vector<std::string>{"get_alert_data " + c.read_as}) << c.what;
    }
    // A plugin command hears the same text.
    EXPECT_EQ(send(main, R"({"id":20,"cmd":"plugin:opener|open_url","args":{"url":"https://a.test/\ud83d"}})"),
              "20 err \"Not allowed to open url https://a.test/" + fffd + "\"");
}

// These messages carry no id and get no reply; their effect shows only in the page's recorded
// drags.
TEST_F(BridgeRouterTest, DragMessagesComeOnlyFromTheAppOrigin) {
    router.handle(main, R"({"drag":"single"})");
    router.handle(main, R"({"drag":"double"})");
    EXPECT_EQ(main->drags, (std::vector<bool>{false, true}));
    // It has the same label as the main page, so only the origin can make the difference.
    auto foreign = std::make_shared<FakePage>("main", false);
    router.handle(foreign, R"({"drag":"single"})");
    EXPECT_TRUE(foreign->drags.empty());
}

TEST_F(BridgeRouterTest, ReportedLinkClicksOpenByTheOpenersRule) {
    // The address is a permitted one, so in these cases the click's fields alone decide.
    const auto link = [](std::string fields) { return R"({"link":{"url":"https://example.com/docs",)" + fields + "}}"; };
    const std::string blank = R"("button":1,"ctrlOrShift":false,"altOrMeta":false,"newWindow":true)";
    struct Case {
        std::string message;
        bool opens;
    };
    // A link opens for button 1 with either newWindow or ctrlOrShift set, and not with altOrMeta.
    // Missing fields or ones of the wrong type, such as a button given as "1", open nothing. The
    // file address has a valid click but fails the opener's address rule.
    const Case cases[] = {
        {link(blank), true},
        {link(R"("button":1,"ctrlOrShift":true,"altOrMeta":false,"newWindow":false)"), true},
        {link(R"("button":1,"ctrlOrShift":false,"altOrMeta":false,"newWindow":false)"), false},
        {link(R"("button":2,"ctrlOrShift":false,"altOrMeta":false,"newWindow":true)"), false},
        {link(R"("button":1,"ctrlOrShift":false,"altOrMeta":true,"newWindow":true)"), false},
        {link(R"("button":"1","ctrlOrShift":false,"altOrMeta":false,"newWindow":true)"), false},
        {link(R"("button":1,"newWindow":true)"), false},
        {R"({"link":{"url":"file:///C:/Windows/win.ini",)" + blank + "}}", false},
        {R"({"link":"https://example.com/"})", false},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the count can only be 0 or 1 for this message.
        opener.opened.clear();
        router.handle(main, c.message);
        EXPECT_EQ(opener.opened.size(), c.opens ? 1u : 0u) << c.message;
    }
    opener.opened.clear();
    // The same click that opened in the first case does nothing from a foreign origin.
    router.handle(std::make_shared<FakePage>("main", false), link(blank));
    EXPECT_TRUE(opener.opened.empty());
}

}  // namespace
}  // namespace kestrune
