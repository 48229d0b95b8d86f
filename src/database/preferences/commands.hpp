// The pages' preference commands: bodies for the command table.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace kestrune {

// Stores the pair; null, or "Database error: {error}".
std::expected<nlohmann::json, std::string> set_user_preference(const std::string& key, const std::string& value);

// Every stored pair as [key, value], in the order the table returns them; or
// "Database error: {error}".
std::expected<nlohmann::json, std::string> get_all_user_preferences();

}  // namespace kestrune
