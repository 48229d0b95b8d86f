/*
 * Assembles the script that gives a page its bridge object. The pieces are fragments of a single
 * JavaScript function and parse only when joined in order: prologue, the caller's transport, body,
 * optional listeners, epilogue. In the page, invoke posts a numbered call and keeps its promise in
 * a map until __reply settles it, while __call runs callbacks registered through
 * transformCallback.
 */
#include "shell/bridge_script.hpp"

namespace kestrune {

namespace {

// Ends in the middle of a statement, so that the transport becomes the value of `post`. The early
// return makes a second run in the same window do nothing.
constexpr std::string_view kPrologue = R"js((function () {
  'use strict';
  if (window.__KESTRUNE__) return;
  const post = )js";

// The leading semicolon closes the `post` statement. Calls and callbacks draw from one counter, so
// their ids never coincide. JSON.stringify keeps the order of `id, cmd, args`; the id must stay
// first, because leading_id looks for it there when a message is too long or does not parse.
// Entries leave `pending` before they settle, so a repeated reply is ignored.
constexpr std::string_view kBody = R"js(;
  let nextId = 1;
  const pending = new Map();
  const callbacks = new Map();
  const listeners = new Map();

  function transformCallback(callback, once = false) {
    const id = nextId++;
    callbacks.set(id, { callback, once });
    return id;
  }

  function invoke(cmd, args = {}) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { cmd, args, resolve, reject });
      try {
        post(JSON.stringify({ id, cmd, args }));
      } catch (error) {
        pending.delete(id);
        reject(String(error));
      }
    });
  }

  function __reply(id, ok, value) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (!ok) return call.reject(value);
    // Remember which callback serves each event id, for unregisterListener.
    if (call.cmd === 'plugin:event|listen' && call.args && typeof call.args.event === 'string') {
      if (!listeners.has(call.args.event)) listeners.set(call.args.event, new Map());
      listeners.get(call.args.event).set(value, call.args.handler);
    }
    call.resolve(value);
  }

  function __call(id, payload) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.callback(payload);
  }

  function unregisterListener(event, eventId) {
    const byId = listeners.get(event);
    if (!byId || !byId.has(eventId)) return;
    callbacks.delete(byId.get(eventId));
    byId.delete(eventId);
  }

  Object.defineProperty(window, '__KESTRUNE__', {
    value: Object.freeze({ invoke, transformCallback, unregisterListener, __reply, __call }),
    writable: false,
    configurable: false,
  });
)js";

// The pages mark their title row with the custom property "--app-region",
// inherited, so the pressed element's computed value decides.
constexpr std::string_view kDragRegion = R"js(
  window.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    const region = getComputedStyle(event.target).getPropertyValue('--app-region').trim();
    if (region !== 'drag') return;
    event.preventDefault();
    post(JSON.stringify({ drag: event.detail === 2 ? 'double' : 'single' }));
  }, true);
)js";

// The bubbling listener on the window runs after the page's own handlers, so a
// click that the page has handled is left alone.
constexpr std::string_view kLinkClicks = R"js(
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || !(event.target instanceof Element)) return;
    const link = event.target.closest('a[href]');
    if (!link) return;
    post(JSON.stringify({ link: {
      url: link.href,
      button: event.button + 1,
      ctrlOrShift: event.ctrlKey || event.shiftKey,
      altOrMeta: event.altKey || event.metaKey,
      newWindow: link.target === '_blank',
    } }));
  });
)js";

constexpr std::string_view kEpilogue = "})();\n";

}  // namespace

std::string bridge_script(std::string_view post_function, bool drag_region, bool link_clicks) {
    std::string script;
    script += kPrologue;
    script += post_function;
    script += kBody;
    // The listeners use `post`, so they must stay inside the function, before the epilogue.
    if (drag_region) script += kDragRegion;
    // The script sends event.button + 1, so a left click arrives as 1.
    if (link_clicks) script += kLinkClicks;
    script += kEpilogue;
    return script;
}

}  // namespace kestrune
