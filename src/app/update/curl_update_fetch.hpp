// The updater's GET over libcurl: http and https only, a body kept up to its
// limit, and a transfer given up when it connects for 30 s or stalls for 60 s
// (a large package may take long, but never stands still that long).
#pragma once

#include "app/update/update_fetch.hpp"

namespace kestrune {

class CurlUpdateFetch final : public UpdateFetch {
public:
    Result<FetchedReply> get(const std::string& url, std::size_t limit) override;
};

}  // namespace kestrune
