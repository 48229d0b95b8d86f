// Hands an address to the desktop's default handler: no shell, no program
// chosen by the page.
#pragma once

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace kestrune {

class Opener {
public:
    virtual ~Opener() = default;
    virtual Status open_url(const std::string& url) = 0;
};

// Whether an address may go to the opener, parsed strictly: the scheme http,
// https, mailto or tel (any letter case), then only the characters a URI may
// hold (RFC 3986: printable ASCII without blanks, quotes, "<", ">", "\",
// "^", "`", "{", "|", "}"; anything else travels percent-encoded, and every
// "%" starts a valid escape). An http or https link has "//" and a host; a
// mailto or tel link has something after its colon. The caller hands over
// the very text it checked: it has no NUL, line end or blank to be cut or
// read in two.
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
