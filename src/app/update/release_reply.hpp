// What an update endpoint answers to GET: a JSON object naming the latest
// release and one package per platform. Unknown keys are skipped.
//
//   {"version": "2.1.0",
//    "platforms": {"windows-x86_64": {"url": "https://...",
//                                     "signature": "<minisign signature file>"}}}
//
// "signature" holds the text of the package's minisign signature file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/update/semantic_version.hpp"
#include "core/result.hpp"

namespace kestrune {

struct Release {
    std::string version;  // the text as the endpoint gave it
    std::string url;
    std::string signature;
};

// The release for `target` when it is newer than `running`, nothing when it
// is not. A newer release without a package for `target` is an error: that
// reply cannot be used.
Result<std::optional<Release>> read_release_reply(std::string_view body, const SemanticVersion& running,
                                                  std::string_view target);

}  // namespace kestrune
