#pragma once

namespace kavrilo::platform::shell {

// Injected into the page before any of its scripts runs. It defines
// window.kavrilo.call(method, ...args), a Promise of the method's JSON result
// (rejected with an Error carrying the method's error text), and
// window.kavrilo.on(event, handler). Calls travel as [method, JSON of the
// arguments] so that no object is converted by the engine (which would
// reorder keys); results come back as JSON text.
//
// The window delivers events once the page has loaded, but the engine may
// report the load finished before the page's module has run and subscribed:
// an event nobody listens to yet waits here, in order, and reaches the first
// handler subscribed to it.
inline constexpr char kBridgeScript[] = R"JS((() => {
  const handlers = new Map();
  const unheard = new Map();
  const MAX_UNHEARD = 1000;  // per event; a page that never listens loses the oldest
  const post = (message) => window.webkit.messageHandlers.kavrilo.postMessage(message);
  const dispatch = (list, data) => {
    for (const handler of list) {
      try { handler(data); } catch (err) { console.error(err); }
    }
  };
  window.kavrilo = Object.freeze({
    call(method, ...args) {
      return post([String(method), JSON.stringify(args)]).then((text) =>
        text === "" ? undefined : JSON.parse(text));
    },
    on(event, handler) {
      if (!handlers.has(event)) handlers.set(event, []);
      handlers.get(event).push(handler);
      const waiting = unheard.get(event) || [];
      unheard.delete(event);
      for (const data of waiting) dispatch([handler], data);
    },
  });
  Object.defineProperty(window, "__kavriloEmit", {
    value(event, data) {
      const list = handlers.get(event);
      if (list) return dispatch(list, data);
      if (!unheard.has(event)) unheard.set(event, []);
      const waiting = unheard.get(event);
      waiting.push(data);
      if (waiting.length > MAX_UNHEARD) waiting.shift();
    },
  });
})();)JS";

}  // namespace kavrilo::platform::shell
