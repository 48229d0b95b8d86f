// Hands an address to the desktop's default handler: no shell, no program
// chosen by the page.
#pragma once

#include <string>

#include "core/result.hpp"

namespace kestrune {

class Opener {
public:
    virtual ~Opener() = default;
    virtual Status open_url(const std::string& url) = 0;
};

// Whether a new-window request (a link with target "_blank", window.open) may
// go to the opener: http, https, mailto and tel only.
bool is_openable_link(std::string_view url);

}  // namespace kestrune
