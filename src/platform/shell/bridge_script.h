#pragma once

namespace kavrilo::platform::shell {

// Injected into the page before any of its scripts runs. It defines
// window.kavrilo.call(method, ...args), a Promise of the method's JSON result
// (rejected with an Error carrying the method's error text), and
// window.kavrilo.on(event, handler). Calls travel as [method, JSON of the
// arguments] so that no object is converted by the engine (which would
// reorder keys); results come back as JSON text.
inline constexpr char kBridgeScript[] = R"JS((() => {
  const handlers = new Map();
  const post = (message) => window.webkit.messageHandlers.kavrilo.postMessage(message);
  window.kavrilo = Object.freeze({
    call(method, ...args) {
      return post([String(method), JSON.stringify(args)]).then((text) =>
        text === "" ? undefined : JSON.parse(text));
    },
    on(event, handler) {
      if (!handlers.has(event)) handlers.set(event, []);
      handlers.get(event).push(handler);
    },
  });
  Object.defineProperty(window, "__kavriloEmit", {
    value(event, data) {
      for (const handler of handlers.get(event) || []) {
        try { handler(data); } catch (err) { console.error(err); }
      }
    },
  });
})();)JS";

}  // namespace kavrilo::platform::shell
