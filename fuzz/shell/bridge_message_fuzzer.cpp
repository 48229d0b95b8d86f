// Feeds arbitrary page messages to the bridge's router: nothing may crash,
// and a message with an id is answered at most once.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/permissions.hpp"
#include "shell/bridge_router.hpp"

namespace {

using namespace kestrune;

class CountingPage final : public Page {
public:
    int replies = 0;
    const std::string& window_label() const override { return label_; }
    bool is_app_origin() const override { return true; }
    std::shared_ptr<WindowControl> window() override { return nullptr; }
    void reply(std::uint64_t, bool, const std::string&) override { ++replies; }
    void call(std::uint64_t, const std::string&) override {}
    void begin_window_drag(bool) override {}

private:
    std::string label_ = "main";
};

class NoOpener final : public Opener {
public:
    Status open_url(const std::string&) override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The router and what it refers to are static and live through all inputs, while the page is
    // new each time, so its count starts at zero.
    static const AppPermissions permissions;
    static NoOpener opener;
    static BridgeRouter router(
        permissions, opener,
        [](ShellInvocation& call) {
            // Only "echo" is taken, and it is answered at once with its own arguments; false tells
            // the router that the command was not handled here.
            if (call.command != "echo") return false;
            call.respond(true, call.args_json);
            return true;
        },
        nullptr, ShellIdentity{"kestrune", "2.0.43", "com.kestrune"}, [] {});
    auto page = std::make_shared<CountingPage>();
    router.handle(page, std::string_view(reinterpret_cast<const char*>(data), size));
    if (page->replies > 1) __builtin_trap();
    router.events().emit("e", "null");
    return 0;
}
