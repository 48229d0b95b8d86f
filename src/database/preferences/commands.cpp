/*
 * Wraps the preference store for callers that want JSON, and puts one prefix before each of its
 * errors.
 */
#include "database/preferences/commands.hpp"

#include "database/preferences/preferences.hpp"

namespace kestrune {

namespace {
std::unexpected<std::string> database_error(const Error& error) {
    return std::unexpected("Database error: " + error.message);
}
}  // namespace

// Both run directly in the command's task: a short, single-row statement.
std::expected<nlohmann::json, std::string> set_user_preference(const std::string& key, const std::string& value) {
    if (Status saved = save_user_preference(key, value); !saved) return database_error(saved.error());
    // Becomes JSON null, the answer of a save that worked.
    return nullptr;
}

std::expected<nlohmann::json, std::string> get_all_user_preferences() {
    auto pairs = load_all_user_preferences();
    if (!pairs) return database_error(pairs.error());
    // Made an array from the start, so that an empty store answers [] and not null.
    nlohmann::json out = nlohmann::json::array();
    for (auto& [key, value] : *pairs) out.push_back(nlohmann::json::array({std::move(key), std::move(value)}));
    return out;
}

}  // namespace kestrune
