// Finding the file to start for a bare program name.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrune::platform {

// The first "<folder><separator><file name>" for which `is_startable` holds,
// trying the folders in order; empty folders are skipped.
std::optional<std::string> find_program(const std::string& file_name,
                                        const std::vector<std::string>& folders, char separator,
                                        const std::function<bool(const std::string&)>& is_startable);

// Splits a search-path text such as PATH at `delimiter`, dropping empty parts.
std::vector<std::string> split_search_path(const std::string& text, char delimiter);

}  // namespace kestrune::platform
