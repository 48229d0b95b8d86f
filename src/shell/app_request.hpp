// The answer to a request on the application's origin. Every such request is
// answered from memory: a request left unanswered would go out to the
// network, where "*.localhost" is this machine and any local server could
// answer on the origin that the bridge trusts.
#pragma once

#include <functional>
#include <string_view>

#include "shell/shell_config.hpp"

namespace kestrune {

// The HTTP reason phrase of the statuses that the shells answer with.
std::string_view reason_phrase(int status);

// The answer when the file cannot be served or its response cannot be made.
ServedFile server_error_answer();

// Serves `path` and hands the file to `respond`, which builds the webview's
// response (it may take the body) and says whether it could. A file that cannot be served (the
// serve function throws) or a response that cannot be built is answered
// with a 500 instead; false only when even that answer could not be given.
bool answer_app_request(const std::function<ServedFile(std::string_view path)>& serve, std::string_view path,
                        const std::function<bool(ServedFile&)>& respond);

}  // namespace kestrune
