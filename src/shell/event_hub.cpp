/*
 * Keeps a mutex-guarded table of page callbacks by event id and turns an emitted event into one
 * script call per matching listener. The table holds pages weakly, so a registration does not keep
 * a closed page alive. On emit, the hub gathers messages and strong page references under the
 * lock, then delivers them after releasing it.
 */
#include "shell/event_hub.hpp"

#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_text.hpp"

namespace kestrune {

std::uint64_t EventHub::listen(const std::shared_ptr<Page>& page, std::string event,
                               std::uint64_t handler) {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = next_id_++;
    listeners_.emplace(id, Listener{page, std::move(event), handler});
    return id;
}

void EventHub::unlisten(const Page& page, const std::string& event, std::uint64_t event_id) {
    std::lock_guard lock(mutex_);
    const auto it = listeners_.find(event_id);
    if (it == listeners_.end() || it->second.event != event) return;
    // An expired page locks to null, which never equals the address of the caller's page.
    if (it->second.page.lock().get() != &page) return;
    listeners_.erase(it);
}

void EventHub::emit(const std::string& event, const std::string& payload) {
    struct Delivery {
        std::shared_ptr<Page> page;
        std::uint64_t handler;
        std::string message;
    };
    std::vector<Delivery> deliveries;
    const std::string event_text = json_text(nlohmann::json(event));
    {
        std::lock_guard lock(mutex_);
        for (auto it = listeners_.begin(); it != listeners_.end();) {
            auto page = it->second.page.lock();
            if (!page) {
                it = listeners_.erase(it);
                continue;
            }
            if (it->second.event == event) {
                // The payload goes in unquoted, so it must already be JSON: event saved, id 3 and
                // payload [1] give {"event":"saved","id":3,"payload":[1]}.
                std::string message = "{\"event\":" + event_text + ",\"id\":" +
                                      std::to_string(it->first) + ",\"payload\":" + payload + "}";
                deliveries.push_back({std::move(page), it->second.handler, std::move(message)});
            }
            ++it;
        }
    }
    // Outside the lock: delivering may re-enter the hub.
    for (const Delivery& delivery : deliveries) delivery.page->call(delivery.handler, delivery.message);
}

}  // namespace kestrune
