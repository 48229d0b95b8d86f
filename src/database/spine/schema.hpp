// The built-in schema: nine tables, one database file each.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

inline constexpr std::string_view DB_SCHEMA_VERSION = "1.5";

struct TableDescriptor {
    std::string_view name;
    std::string columns;  // column definitions joined by ",\n    "
    std::vector<std::string_view> indexes;  // each without a trailing ";"
};

// In processing order; db_version first.
const std::vector<TableDescriptor>& table_descriptors();

// The CREATE TABLE statement of a descriptor, ending in one ";".
std::string create_table_statement(std::string_view name, std::string_view columns);

// A copy in which every single quote is doubled.
std::string double_single_quotes(std::string_view text);

}  // namespace kestrune
