/*
 * Builds the service list in two stages. The first collects name, state and process id from the
 * service manager, over as many calls as it takes; the second opens each service by name to add
 * its configuration. A failure in the first stage fails the whole read, while one in the second
 * only leaves that service's configuration fields unset.
 */
#include "collect/sweep/services_read.hpp"

#include <cstddef>

#include <fmt/format.h>

#include "core/utf16.hpp"

namespace kestrune {
namespace {

constexpr std::size_t kInitialEnumBufferBytes = 65536;

std::string decode(std::u16string_view units) {
    // Names end at their NUL, as the system's strings do.
    units = units.substr(0, units.find(u'\0'));
    return utf16_to_utf8_lossy(units);
}

// Keeps an absent text apart from an empty one.
std::optional<std::string> decode_optional(const std::optional<std::u16string>& units) {
    if (!units) return std::nullopt;
    return decode(*units);
}

// Each early return leaves the entry as it was, so a service that cannot be opened or queried is
// still listed.
void read_config(platform::ServiceManager& manager, ServiceEntry& entry, std::u16string_view name) {
    auto service = manager.open_service(name);
    if (!service) return;
    std::uint32_t needed = 0;
    platform::ServiceConfig config;
    service->query_config({}, needed, config);  // only reports the size
    if (needed == 0) return;
    std::vector<std::byte> buffer(needed);
    if (!service->query_config(buffer, needed, config)) return;
    entry.start_type = static_cast<ServiceStartType>(config.start_type);
    entry.account = decode_optional(config.start_name);
    entry.binary_path = decode_optional(config.binary_path);
}

}  // namespace

std::string service_state_name(ServiceState state) {
    // The state is cast from the system's raw number, so it may match no case; such a value falls
    // through to the text below, 99 giving "Other(99)".
    switch (state) {
        case ServiceState::Stopped: return "Stopped";
        case ServiceState::StartPending: return "StartPending";
        case ServiceState::StopPending: return "StopPending";
        case ServiceState::Running: return "Running";
        case ServiceState::ContinuePending: return "ContinuePending";
        case ServiceState::PausePending: return "PausePending";
        case ServiceState::Paused: return "Paused";
    }
    return fmt::format("Other({})", static_cast<std::uint32_t>(state));
}

std::string service_start_type_name(ServiceStartType start_type) {
    switch (start_type) {
        case ServiceStartType::BootStart: return "BootStart";
        case ServiceStartType::SystemStart: return "SystemStart";
        case ServiceStartType::AutoStart: return "AutoStart";
        case ServiceStartType::DemandStart: return "DemandStart";
        case ServiceStartType::Disabled: return "Disabled";
    }
    return fmt::format("Other({})", static_cast<std::uint32_t>(start_type));
}

Result<std::vector<ServiceEntry>> enumerate_services(platform::ServiceControlApi& api) {
    auto manager = api.open_manager();
    if (!manager) return fail("Failed to open SC Manager: " + manager.error().text());

    std::vector<platform::ServiceStatusEntry> found;
    std::vector<std::byte> buffer(kInitialEnumBufferBytes);
    // Zero starts the enumeration at the first service; the same variable goes into every call, so
    // that a later one can carry on from there.
    std::uint32_t resume_handle = 0;
    for (;;) {
        platform::ServiceEnumCall call = (*manager)->enum_services(buffer, resume_handle);
        if (call.error != 0 && call.error != platform::kWin32ErrorMoreData) return fail("Failed to enumerate services");
        const bool progressed = !call.entries.empty();
        // Entries are kept before the error is looked at, since a "more data" call can still
        // return some.
        for (auto& entry : call.entries) found.push_back(std::move(entry));
        if (call.error == 0) break;
        // Grows only when the call asks for more than there is: 80000 bytes against 65536 resizes,
        // 20000 just calls again with the same buffer.
        if (call.bytes_needed > buffer.size()) {
            buffer.resize(call.bytes_needed);
        } else if (!progressed) {
            // "More data" with nothing returned and no more room asked for:
            // calling again would return the same, for ever.
            return fail("Failed to enumerate services");
        }
    }

    std::vector<ServiceEntry> services;
    services.reserve(found.size());
    for (const auto& status : found) {
        ServiceEntry entry;
        entry.name = decode(status.name);
        entry.display_name = decode(status.display_name);
        entry.state = static_cast<ServiceState>(status.current_state);
        entry.process_id = status.process_id;
        // Passes the name as the system gave it, not the decoded text, whose conversion can lose
        // characters.
        read_config(**manager, entry, status.name);
        services.push_back(std::move(entry));
    }
    return services;
}

}  // namespace kestrune
