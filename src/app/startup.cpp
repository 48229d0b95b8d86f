/*
 * Covers the way from process start to a running shell. The context is built first, on a thread of
 * its own; shell_config() then turns it into the shell's configuration, which carries the start-up
 * hook that ends in setup_app(). A failed build ends the process, whereas a failed storage step is
 * returned to the hook's caller.
 */
#include "app/startup.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

#include "app/asset_resolution.hpp"
#include "platform/end_process.hpp"

namespace kestrune {

Status setup_app(std::shared_ptr<AppControl> application, const StartupSteps& steps) {
    std::shared_ptr<AppControl> handle = application;
    // A step left empty is skipped, so a caller may supply only some of them.
    if (steps.init_database) {
        if (auto ready = steps.init_database(); !ready) {
            std::fprintf(stderr, "Startup failed: %s\n", ready.error().text().c_str());
            std::fflush(stderr);
            handle.reset();
            return ready;
        }
    }
    if (steps.spawn_collection_thread) steps.spawn_collection_thread(handle);
    if (steps.check_for_update_at_start) steps.check_for_update_at_start(std::move(handle));
    return {};
}

namespace {

// The context is set only when the build succeeds, so success is judged by it and not by the error
// text, which could be empty.
struct StartupThreadResult {
    std::optional<AppContext> context;
    std::string error;
};

// An exception that left the thread's start function would terminate the process, so it is caught
// here and handed back as text.
void* build_on_thread(void* data) {
    auto* result = static_cast<StartupThreadResult*>(data);
    try {
        result->context = build_app_context();
    } catch (const std::exception& error) {
        result->error = error.what();
    } catch (...) {
        result->error = "unknown error";
    }
    return nullptr;
}

}  // namespace

AppContext build_app_context_on_startup_thread() {
    constexpr std::size_t kStack = 8 * 1024 * 1024;
    StartupThreadResult result;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kStack);
    pthread_t thread;
    const int created = pthread_create(&thread, &attributes, build_on_thread, &result);
    pthread_attr_destroy(&attributes);
    if (created != 0) {
        // pthread_create returns its error number rather than setting errno, hence
        // strerror(created).
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(created));
        platform::end_process(101);
    }
    // The thread writes into result on this stack frame, so the join must come before result is
    // read or the function returns.
    pthread_join(thread, nullptr);
    if (!result.context) {
        std::fprintf(stderr, "failed to create the generated configuration: %s\n", result.error.c_str());
        platform::end_process(101);
    }
    return std::move(*result.context);
}

// The pages' background in the default theme.
constexpr std::uint32_t kDefaultThemeCanvas = 0xF6F8FE;

ShellConfig shell_config(const AppContext& context, const AssetTable& assets,
                         const CommandPermissions& permissions, InvokeHandler invoke,
                         std::function<Status(std::shared_ptr<AppControl>)> setup) {
    ShellConfig config;
    config.identity = {context.identity.product_name, context.identity.version, context.identity.identifier};
    for (const WindowConfig& window : context.windows) {
        if (!window.create) continue;
        config.windows.push_back({window.label, window.title, window.url, window.width, window.height,
                                  window.decorations, window.resizable, window.visible, window.maximized,
                                  kDefaultThemeCanvas});
    }
    // The asset table is captured by reference and must outlive every copy of config. A path that
    // does not resolve becomes a 404 whose body is the error text.
    config.serve = [&assets](std::string_view path) {
        auto asset = resolve_asset(assets, path);
        if (!asset) {
            const std::string text = asset.error().text();
            return ServedFile{404, "text/plain; charset=utf-8", {text.begin(), text.end()}};
        }
        return ServedFile{200, std::move(asset->content_type), std::move(asset->body)};
    };
    if (auto icon = assets.find("/Kestrunelogo.ico")) config.window_icon = std::move(*icon);
    // Kept as a plain pointer: the caller owns the permissions and must keep them alive as long as
    // config is used.
    config.permissions = &permissions;
    config.invoke = std::move(invoke);
    config.setup = std::move(setup);
    return config;
}

}  // namespace kestrune
