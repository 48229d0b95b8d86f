// The compact JSON text of a value. Invalid UTF-8 in a string becomes U+FFFD
// rather than throwing, so that no text from the system or a page can end a
// reply or a write.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace kestrune {

inline std::string json_text(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Members in the order they were added.
inline std::string json_text(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace kestrune
