/*
 * Takes a page's message from its text to its answer. Both handle overloads end in route, which
 * deals with refusals first, then with drag and link messages, which get no reply, and then with
 * commands, which need an id. A name without the "plugin:" prefix goes to the dispatcher, which
 * may answer later through a callback; plugin commands pass the manifest and permission checks and
 * are answered before route returns. Listeners live in the router's event hub, so listen, unlisten
 * and emit from different pages meet there.
 */
#include "shell/bridge_router.hpp"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/json_decode.hpp"
#include "core/json_text.hpp"

namespace kestrune {

namespace {

using nlohmann::json;

// A reply carries JSON text, so a refusal is sent as a JSON string with its quotes and escapes.
std::string error_text(std::string_view message) { return json_text(json(std::string(message))); }

// The argument `key` of a plugin command read by `decode`, with the texts the
// dispatcher's commands use.
template <class Decode>
auto plugin_argument(const json& args, std::string_view command, std::string_view key, Decode decode)
    -> Result<typename std::invoke_result_t<Decode&, const json&>::value_type> {
    // A missing member and a value that does not decode fail through the same text builder, so
    // both name the command and the key.
    Decoded<const json*> member = find_argument_member(args, command, key);
    if (!member) return fail(invalid_argument_text(command, key, member.error()));
    auto value = decode(**member);
    if (!value) return fail(invalid_argument_text(command, key, value.error()));
    return std::move(*value);
}

Result<std::string> string_argument(const json& args, std::string_view command, std::string_view key) {
    return plugin_argument(args, command, key, decode_string);
}

// A listener or event id; a negative one is of the wrong type here.
Result<std::uint64_t> id_argument(const json& args, std::string_view command, std::string_view key) {
    return plugin_argument(args, command, key, [](const json& value) -> Decoded<std::uint64_t> {
        // The parser stores 7 as unsigned; the second test also admits a signed integer that is
        // not negative. Both -1 and 7.0 are refused.
        if (!value.is_number_unsigned() && !(value.is_number_integer() && value >= 0))
            return invalid_type(value, "u64");
        return value.get<std::uint64_t>();
    });
}

}  // namespace

// A link click reported by the page goes to the opener by the same rule as a
// click that the webview reports itself; anything malformed opens nothing.
void BridgeRouter::open_clicked_link(const json& link) {
    if (!link.is_object()) return;
    // A missing member reads as null, which then fails the type checks below like a value of the
    // wrong type.
    const auto member = [&link](const char* key) {
        const auto found = link.find(key);
        return found == link.end() ? json() : *found;
    };
    const json url = member("url");
    const json button = member("button");
    const json ctrl_or_shift = member("ctrlOrShift");
    const json alt_or_meta = member("altOrMeta");
    const json new_window = member("newWindow");
    if (!url.is_string() || !button.is_number_unsigned() || !ctrl_or_shift.is_boolean() ||
        !alt_or_meta.is_boolean() || !new_window.is_boolean())
        return;
    // Capped before the cast: 4294967297 would wrap to 1 in a 32-bit unsigned, the number the
    // bridge script sends for the left button, whereas the cap makes it 255.
    const LinkClick click{.on_link = true,
                          .button = static_cast<unsigned>(std::min<std::uint64_t>(button.get<std::uint64_t>(), 255)),
                          .ctrl_or_shift = ctrl_or_shift.get<bool>(),
                          .alt_or_meta = alt_or_meta.get<bool>(),
                          .new_window = new_window.get<bool>()};
    const auto& address = url.get_ref<const std::string&>();
    // The result is discarded because a link message has no reply to carry it.
    if (is_opener_click(click, address)) (void)opener_.open_url(address);
}

BridgeRouter::BridgeRouter(const CommandPermissions& permissions, Opener& opener,
                           InvokeHandler dispatcher, std::shared_ptr<AppControl> app,
                           ShellIdentity identity, AfterLargeMessage after_large_message)
    : permissions_(permissions),
      opener_(opener),
      dispatcher_(std::move(dispatcher)),
      app_(std::move(app)),
      identity_(std::move(identity)),
      after_large_message_(std::move(after_large_message)) {}

void BridgeRouter::handle(const std::shared_ptr<Page>& page, std::string_view message) {
    handle(page, read_bridge_message(message));
}

// Taken by value, so the parsed message can be emptied here once route, which only borrows it, has
// returned.
void BridgeRouter::handle(const std::shared_ptr<Page>& page, BridgeMessage message) {
    route(page, message);
    if (message.large && after_large_message_) {
        message = {};  // its value goes before the memory does
        after_large_message_();
    }
}

void BridgeRouter::route(const std::shared_ptr<Page>& page, const BridgeMessage& message) {
    if (!message.refusal.empty()) {
        if (message.id) page->reply(*message.id, false, error_text(message.refusal));
        return;
    }
    const json& parsed = message.value;
    // Looked for before the id, so a message with a "drag" or "link" member is never treated as a
    // command, even if it also has "cmd".
    if (const auto drag = parsed.find("drag"); drag != parsed.end()) {
        // Any value other than "double" starts a single-press drag; from another origin the
        // message is dropped.
        if (page->is_app_origin()) page->begin_window_drag(*drag == "double");
        return;
    }
    if (const auto link = parsed.find("link"); link != parsed.end()) {
        if (page->is_app_origin()) open_clicked_link(*link);
        return;
    }
    // Without an id no result could be delivered, so the command is not run at all.
    if (!message.id) return;
    const auto id = *message.id;

    // Returns nothing, so `return reject(...)` both answers the call and leaves route; further
    // down this keeps each call to one reply.
    const auto reject = [&](std::string_view text) { page->reply(id, false, error_text(text)); };
    const auto resolve = [&](const json& value) { page->reply(id, true, json_text(value)); };

    const auto cmd_member = parsed.find("cmd");
    if (cmd_member == parsed.end() || !cmd_member->is_string()) return reject("invalid message: no command name");
    const std::string cmd = cmd_member->get<std::string>();
    const auto args_member = parsed.find("args");
    // Absent and null arguments both become {}, while a value of another type is passed on as it
    // is.
    const json args = args_member == parsed.end() || args_member->is_null() ? json::object() : *args_member;

    if (!cmd.starts_with("plugin:")) {
        // The callback copies the page's shared_ptr and the id, so it can still answer after route
        // has returned and its locals are gone. A false from the dispatcher is taken to mean that
        // it does not know the name, and the rejection is sent here instead.
        ShellInvocation invocation{
            cmd, json_text(args), page->window(), app_,
            [page, id](bool ok, std::string value) { page->reply(id, ok, value); }};
        if (!dispatcher_ || !dispatcher_(invocation)) reject("Command " + cmd + " not found");
        return;
    }

    // Skips the 7 characters of "plugin:". For "plugin:event|listen" the rest is "event|listen"
    // with the bar at 5, giving "event" and "listen"; without a bar the whole rest is the plugin
    // and the command stays empty.
    const std::string_view rest = std::string_view(cmd).substr(7);
    const std::size_t bar = rest.find('|');
    const std::string plugin(rest.substr(0, bar));
    const std::string command(bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1));
    // Checked before the permissions, so that an unknown plugin is reported as not found rather
    // than as not allowed.
    if (!permissions_.has_manifest(plugin)) return reject("plugin " + plugin + " not found");
    if (!permissions_.allows(cmd, page->window_label(), page->is_app_origin()))
        return reject("Command " + cmd + " not allowed by ACL");

    if (plugin == "event" && command == "listen") {
        auto event = string_argument(args, command, "event");
        if (!event) return reject(event.error().text());
        auto handler = id_argument(args, command, "handler");
        if (!handler) return reject(handler.error().text());
        // The page's script stores this result as the event id beside its handler, and uses it
        // later to drop the callback.
        return resolve(events_.listen(page, std::move(*event), *handler));
    }
    if (plugin == "event" && command == "unlisten") {
        auto event = string_argument(args, command, "event");
        if (!event) return reject(event.error().text());
        auto event_id = id_argument(args, command, "eventId");
        if (!event_id) return reject(event_id.error().text());
        events_.unlisten(*page, *event, *event_id);
        return resolve(nullptr);
    }
    if (plugin == "event" && command == "emit") {
        auto event = string_argument(args, command, "event");
        if (!event) return reject(event.error().text());
        const auto payload = args.find("payload");
        // A missing payload reaches the listeners as JSON null.
        events_.emit(*event, payload == args.end() ? "null" : json_text(*payload));
        return resolve(nullptr);
    }
    if (plugin == "opener" && command == "open_url") {
        auto url = string_argument(args, command, "url");
        if (!url) return reject(url.error().text());
        // The page never chooses the program that opens an address.
        if (const auto with = args.find("with"); with != args.end() && !with->is_null())
            return reject("Not allowed to open url " + *url + " with " + json_text(*with));
        // Both tests must pass: the general rule for links and the configured permission for this
        // address.
        if (!is_openable_link(*url) || !permissions_.opener_may_open(*url))
            return reject("Not allowed to open url " + *url);
        if (auto opened = opener_.open_url(*url); !opened) return reject(opened.error().text());
        return resolve(nullptr);
    }
    if (plugin == "app" && command == "name") return resolve(identity_.name);
    if (plugin == "app" && command == "version") return resolve(identity_.version);
    if (plugin == "app" && command == "identifier") return resolve(identity_.identifier);
    // Reached by commands that the permissions allow but that no branch above handles.
    reject("Command " + cmd + " not found");
}

}  // namespace kestrune
