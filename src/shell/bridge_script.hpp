// The page side of the bridge: the script that defines window.__KESTRUNE__ at
// document start, around a transport that the caller supplies.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

// `post_function` is a JavaScript function expression taking the message's
// JSON text, such as "text => window.webkit.messageHandlers.kestrune.postMessage(text)".
// With `drag_region`, a press on an element whose computed "--app-region" is
// "drag" posts {"drag":"single"|"double"} so that the shell moves the window.
// With `link_clicks`, a click on a link that the page has not handled posts
// {"link":{url, button, ctrlOrShift, altOrMeta, newWindow}}, for a webview
// that does not tell its shell how a new window was asked for.
std::string bridge_script(std::string_view post_function, bool drag_region, bool link_clicks = false);

}  // namespace kestrune
