/*
 * Serves one file and passes it to the callback that builds the response, falling back to an empty
 * 500 when either step fails.
 */
#include "shell/app_request.hpp"

#include <optional>

namespace kestrune {

std::string_view reason_phrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    default:
        return "Internal Server Error";
    }
}

ServedFile server_error_answer() { return ServedFile{500, "text/plain; charset=utf-8", {}}; }

bool answer_app_request(const std::function<ServedFile(std::string_view path)>& serve, std::string_view path,
                        const std::function<bool(ServedFile&)>& respond) {
    std::optional<ServedFile> file;
    try {
        file = serve(path);
    } catch (...) {
        // Out of memory for a large file, say: the page gets its 500.
    }
    if (file && respond(*file)) return true;
    // A new file rather than the first one, whose body a failed `respond` may already have taken;
    // this second result is final.
    ServedFile error = server_error_answer();
    return respond(error);
}

}  // namespace kestrune
