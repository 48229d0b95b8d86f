/*
 * Scans the toolbox table and decodes a matching record's type name, so that different spellings
 * of one kind compare equal.
 */
#include "tools/catalogue_match.hpp"

#include "tools/toolbox_items.hpp"

namespace kestrune::tools {

bool catalogue_holds(std::string_view raw, ToolType kind) {
    for (const ToolRecord& record : TOOLBOX_ITEMS)
        if (record.command == raw && tool_type_from_name(record.type_) == kind) return true;
    return false;
}

}  // namespace kestrune::tools
