/*
 * Cuts a search path into folders and probes them in order, leaving the test of each candidate to
 * the caller.
 */
#include "platform/program_lookup.hpp"

namespace kestrune::platform {

std::optional<std::string> find_program(const std::string& file_name,
                                        const std::vector<std::string>& folders, char separator,
                                        const std::function<bool(const std::string&)>& is_startable) {
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        std::string candidate = folder;
        // With '/', both "/usr/bin" and "/usr/bin/" lead to "/usr/bin/name".
        if (candidate.back() != separator) candidate += separator;
        candidate += file_name;
        if (is_startable(candidate)) return candidate;
    }
    return std::nullopt;
}

std::vector<std::string> split_search_path(const std::string& text, char delimiter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Ends once start passes the size. For "a::b", start goes 0, 2, 3, 5: "a" is kept, the empty
    // part at 2 dropped, "b" kept.
    while (start <= text.size()) {
        std::size_t end = text.find(delimiter, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace kestrune::platform
