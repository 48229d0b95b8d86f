// Addresses on the application's own origin (`kAppOrigin`, which each shell
// back end fixes), as every shell reads and builds them.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

// Whether `url` lies on `origin`: the origin followed by "/" and a path, so
// that neither a longer host nor a user part can pass for it.
bool is_app_url(std::string_view url, std::string_view origin);

// The path of an address on the origin, without its query or fragment and
// still percent-encoded: "http://host/a/b?x#y" gives "/a/b"; no path gives "/".
std::string app_request_path(std::string_view url, std::string_view origin);

// The address at which a window's page starts: "index.html" is the root,
// so the main page starts at "{origin}/".
std::string app_page_url(std::string_view origin, std::string_view page);

}  // namespace kestrune
