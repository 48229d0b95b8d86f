// User preferences: pairs of texts in the table user_preferences.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace kestrune {

// The stored value; the empty text when the key has no row.
Result<std::string> load_user_preference(std::string_view key);

// Inserts or replaces the value, committed when the call returns.
Status save_user_preference(std::string_view key, std::string_view value);

// Every stored pair, in the order the database returns them.
Result<std::vector<std::pair<std::string, std::string>>> load_all_user_preferences();

}  // namespace kestrune
