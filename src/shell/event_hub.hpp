// The event module behind "plugin:event|listen", "unlisten" and "emit": which
// page listens to which event, and delivery of an emitted event to each.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "shell/page.hpp"

namespace kestrune {

class EventHub {
public:
    // Registers the page's callback for the event; answers the event id.
    std::uint64_t listen(const std::shared_ptr<Page>& page, std::string event, std::uint64_t handler);
    // Removes a listener of this page; another page's ids are left alone.
    void unlisten(const Page& page, const std::string& event, std::uint64_t event_id);
    // Calls every live listener of the event with {"event","id","payload"};
    // `payload` is JSON text. Listeners of pages that are gone are dropped.
    void emit(const std::string& event, const std::string& payload);

private:
    struct Listener {
        std::weak_ptr<Page> page;
        std::string event;
        std::uint64_t handler;
    };
    std::mutex mutex_;
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, Listener> listeners_;
};

}  // namespace kestrune
