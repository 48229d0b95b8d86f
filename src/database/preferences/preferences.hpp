// User preferences: pairs of texts in the table user_preferences.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace kestrune {

// The stored value; the empty text when the key has no row. A value this
// system never writes (a file of another layout may hold one) is read as
// well as it can be: a number or a blob of UTF-8 as its text; NULL or other
// bytes count as no value. Such a row is named on standard error.
Result<std::string> load_user_preference(std::string_view key);

// What the preferences may hold, in bytes: the pages write what they like, so
// the store bounds each value and all keys and values together.
inline constexpr std::size_t kLongestPreferenceKey = 256;
inline constexpr std::size_t kLargestPreferenceValue = 1 << 20;
inline constexpr std::size_t kLargestPreferenceStore = 16 << 20;

// Inserts or replaces the value, committed when the call returns. A longer
// key, a larger value or a save that would grow the store past its bound is
// refused ("preference key is longer than 256 bytes", "preference value is
// larger than 1 MiB", "preference store would be larger than 16 MiB") and
// nothing is written; a store over its bound may still shrink.
Status save_user_preference(std::string_view key, std::string_view value);

// Every stored pair, in the order the database returns them; a row that is
// not text is read as `load_user_preference` reads it, or passed over.
Result<std::vector<std::pair<std::string, std::string>>> load_all_user_preferences();

}  // namespace kestrune
