/*
 * Copies the catalogue's records into strings of their own and writes such entries as a JSON
 * array. The two functions share no state: the list that collect_toolbox_items returns is what
 * tool_entries_json takes, and hidden entries pass through both with their flag.
 */
#include "tools/tool_entry.hpp"

#include <nlohmann/json.hpp>

#include "core/json_text.hpp"
#include "tools/toolbox_items.hpp"

namespace kestrune::tools {

std::vector<ToolEntry> collect_toolbox_items() {
    std::vector<ToolEntry> entries;
    entries.reserve(TOOLBOX_ITEMS.size());
    for (const ToolRecord& record : TOOLBOX_ITEMS) {
        entries.push_back(ToolEntry{std::string(record.id), std::string(record.title), std::string(record.category),
                                    std::string(record.description), std::string(record.type_),
                                    std::string(record.command), record.hidden});
    }
    return entries;
}

std::string tool_entries_json(const std::vector<ToolEntry>& entries) {
    // Starting from an explicit array makes an empty list come out as `[]` instead of `null`.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const ToolEntry& entry : entries) {
        // Each inner pair starts with a string, so nlohmann reads the braces as an object.
        array.push_back({
            {"id", entry.id},
            {"title", entry.title},
            {"category", entry.category},
            {"description", entry.description},
            {"type_", entry.type_},
            {"command", entry.command},
            {"hidden", entry.hidden},
        });
    }
    return json_text(array);
}

}  // namespace kestrune::tools
