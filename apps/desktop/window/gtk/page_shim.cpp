#include "front_end.h"

#include "vantorel/json/json.h"

namespace vnt::window::gtk {

// invoke(cmd, args) answers the command's value or rejects with its failure value as it is
// (an error envelope stays an object); listen(event, handler) registers with the window and
// resolves, once the window has taken the registration (so nothing the page reads after it
// can miss an event), to the function that ends the subscription; it rejects when the window
// refused it. Neither can be replaced by the page.
std::string page_shim(std::string_view invocation_key) {
  return "(() => {\n"
         "  const key = " + json::quote(invocation_key) + ";\n" + R"JS(
  const post = (message) => window.webkit.messageHandlers.vantorel.postMessage(message);
  async function invoke(cmd, args) {
    const answer = await post({ key, cmd, args: args === undefined ? {} : args });
    if (answer && answer.ok) return answer.value;
    throw answer ? answer.error : 'the command ' + cmd + ' got no answer';
  }
  const subscriptions = new Map();
  async function listen(event, handler) {
    let entry = subscriptions.get(event);
    if (!entry) {
      entry = { handlers: [], registered: invoke('plugin:event|listen', { event, handler: 0 }) };
      entry.registered.catch(() => { if (subscriptions.get(event) === entry) subscriptions.delete(event); });
      subscriptions.set(event, entry);
    }
    entry.handlers.push(handler);
    await entry.registered;
    return () => {
      entry.handlers = entry.handlers.filter((h) => h !== handler);
      if (entry.handlers.length || subscriptions.get(event) !== entry) return;
      subscriptions.delete(event);
      entry.registered.then((eventId) => {
        invoke('plugin:event|unlisten', { event, eventId }).catch(() => {});
      }, () => {});
    };
  }
  function deliver(event, payload) {
    const entry = subscriptions.get(event);
    if (!entry) return;
    for (const handler of entry.handlers.slice()) {
      try { handler({ event, payload }); } catch (error) { console.error(error); }
    }
  }
  const fixed = (value) => ({ value, writable: false, configurable: false, enumerable: false });
  Object.defineProperty(window, '__VANTOREL__', fixed(Object.freeze({ invoke, listen, zoomsWindow: true })));
  Object.defineProperty(window, '__VANTOREL_DELIVER__', fixed(deliver));
})();
)JS";
}

}  // namespace vnt::window::gtk
