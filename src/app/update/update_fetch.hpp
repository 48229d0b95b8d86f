// What the updater needs of HTTP: one GET whose reply body is held in memory
// up to a limit.
#pragma once

#include <cstddef>
#include <string>

#include "core/result.hpp"

namespace kestrune {

struct FetchedReply {
    long status = 0;
    std::string body;
    // The body outgrew the limit; the transfer stopped there.
    bool over_limit = false;
};

class UpdateFetch {
public:
    virtual ~UpdateFetch() = default;

    // The reply to a GET of `url`, or why none arrived whole: the error
    // text says what went wrong with the connection or the transfer.
    virtual Result<FetchedReply> get(const std::string& url, std::size_t limit) = 0;
};

}  // namespace kestrune
