/*
 * Turns an endpoint's JSON body into a release for one platform, or into nothing when the running
 * version is current. The version is judged first, and the package is looked up only for a newer
 * one. Every fault becomes an error result, as parsing is told not to throw.
 */
#include "app/update/release_reply.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json_text.hpp"

namespace kestrune {

namespace {

// Server text in a message is quoted as JSON, so no control character reaches the output.
std::string json_quoted(std::string_view text) { return json_text(nlohmann::json(std::string(text))); }

// Gives null both for a missing member and for one that is not a string; the pointer refers into
// the object and lives no longer than it.
const std::string* text_member(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

}  // namespace

Result<std::optional<Release>> read_release_reply(std::string_view body, const SemanticVersion& running,
                                                  std::string_view target) {
    const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
    if (reply.is_discarded()) return fail("reply is not JSON");
    if (!reply.is_object()) return fail("reply is not a JSON object");
    const std::string* version_text = text_member(reply, "version");
    if (!version_text) return fail("reply has no text \"version\"");
    auto version = parse_semantic_version(*version_text);
    if (!version)
        return fail(fmt::format("reply's version {} is not a semantic version: {}", json_quoted(*version_text),
                                version.error().text()));
    // Build metadata does not count: with 2.1.0 running, a reply of 2.1.0+5 gives nothing. Such a
    // reply may also lack a package without being an error.
    if (*version <= running) return std::nullopt;

    // Stays null if the platforms or the target's entry is missing or is not an object, so all
    // these cases share one error.
    const nlohmann::json* package = nullptr;
    if (const auto platforms = reply.find("platforms"); platforms != reply.end() && platforms->is_object())
        if (const auto entry = platforms->find(std::string(target)); entry != platforms->end() && entry->is_object())
            package = &*entry;
    if (!package)
        return fail(fmt::format("release {} has no package for {}", *version_text, target));
    const std::string* url = text_member(*package, "url");
    const std::string* signature = text_member(*package, "signature");
    if (!url || !signature)
        return fail(fmt::format("release {}'s package for {} has no text \"{}\"", *version_text, target,
                                url ? "signature" : "url"));
    // Copies the texts, since the pointers refer into the parsed reply that ends here.
    return Release{*version_text, *url, *signature};
}

}  // namespace kestrune
