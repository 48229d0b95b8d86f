/*
 * Compares and cuts addresses as plain text, with no decoding or normalizing.
 */
#include "shell/app_url.hpp"

namespace kestrune {

bool is_app_url(std::string_view url, std::string_view origin) {
    // The size check comes first, so url[origin.size()] exists; the bare origin fails it.
    return url.size() > origin.size() && url.starts_with(origin) && url[origin.size()] == '/';
}

std::string app_request_path(std::string_view url, std::string_view origin) {
    if (!is_app_url(url, origin)) return "/";
    std::string_view path = url.substr(origin.size());
    // Without "?" or "#" the search gives npos, which keeps the whole path.
    path = path.substr(0, path.find_first_of("?#"));
    return std::string(path);
}

std::string app_page_url(std::string_view origin, std::string_view page) {
    std::string path(page.starts_with('/') ? page.substr(1) : page);
    if (path == "index.html") path.clear();
    return std::string(origin) + "/" + path;
}

}  // namespace kestrune
