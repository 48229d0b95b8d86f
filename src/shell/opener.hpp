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

// Whether an address may go to the opener: http, https, mailto and tel only.
bool is_openable_link(std::string_view url);

// A navigation as the webview reports it.
struct LinkClick {
    bool on_link = false;     // a click on a link, not a script's request
    unsigned button = 0;      // 1 is the primary button; 0 when no button was used
    bool ctrl_or_shift = false;
    bool alt_or_meta = false;
    bool new_window = false;  // the link asks for a new window (target "_blank")
};

// Whether a click goes to the opener instead of navigating: the primary button
// without Alt or Meta, on a link that asks for a new window or is clicked with
// Ctrl or Shift held, to an address the opener may open.
bool is_opener_click(const LinkClick& click, std::string_view url);

}  // namespace kestrune
