// User preferences: pairs of texts in the table user_preferences.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace kestrune {

// The stored value; the empty text when the key has no row.
Result<std::string> load_user_preference(std::string_view key);

// What one preference may hold, in bytes: the pages write what they like, so
// the store bounds it.
inline constexpr std::size_t kLongestPreferenceKey = 256;
inline constexpr std::size_t kLargestPreferenceValue = 1 << 20;

// Inserts or replaces the value, committed when the call returns. A longer
// key or a larger value is refused ("preference key is longer than 256
// bytes", "preference value is larger than 1 MiB") and nothing is written.
Status save_user_preference(std::string_view key, std::string_view value);

// Every stored pair, in the order the database returns them.
Result<std::vector<std::pair<std::string, std::string>>> load_all_user_preferences();

}  // namespace kestrune
