// Owned copies of the catalogue records, as one request hands them out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrune::tools {

struct ToolEntry {
    std::string id;
    std::string title;
    std::string category;
    std::string description;
    std::string type_;
    std::string command;
    std::int32_t hidden = 0;
};

// All 44 catalogue entries in table order, hidden ones included.
std::vector<ToolEntry> collect_toolbox_items();

// A JSON array of objects with the keys "id", "title", "category",
// "description", "type_", "command" and "hidden", in this order; "hidden"
// is the integer 0 or 1 and non-ASCII text stays as it is.
std::string tool_entries_json(const std::vector<ToolEntry>& entries);

}  // namespace kestrune::tools
