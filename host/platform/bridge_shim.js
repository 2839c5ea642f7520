// Installed before any page script: window.__QOR_BRIDGE__ over the host's web channel.
(function () {
  'use strict';
  if (window.__QOR_BRIDGE__) return;
  var label = __QOR_LABEL__;
  var platform = __QOR_PLATFORM__;
  // Commands without arguments this page asks first (the host names them).
  var earlyCommands = __QOR_EARLY__;
  var early = new Map();
  var pending = new Map();
  var listeners = new Map();
  var nextCall = 1;
  var nextListener = 1;
  var host = null;
  var resolveReady;
  var ready = new Promise(function (resolve) { resolveReady = resolve; });

  function deliver(name, target, payloadText) {
    var payload;
    try { payload = JSON.parse(payloadText); } catch (e) { payload = null; }
    listeners.forEach(function (l) {
      if (l.event !== name) return;
      if (l.target !== undefined && l.target !== target) return;
      try { l.handler(payload); } catch (e) { setTimeout(function () { throw e; }); }
    });
  }

  function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) {
      setTimeout(connect, 5);
      return;
    }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      host = channel.objects.host;
      host.answer.connect(function (id, ok, text) {
        var p = pending.get(id);
        if (!p) return;
        pending.delete(id);
        var value;
        try { value = JSON.parse(text); } catch (e) { value = text; }
        if (ok) p.resolve(value); else p.reject(value);
      });
      host.event.connect(deliver);
      resolveReady();
    });
  }

  function isEmpty(args) {
    if (args === undefined) return true;
    if (args === null || typeof args !== 'object') return false;
    for (var key in args) if (Object.prototype.hasOwnProperty.call(args, key)) return false;
    return true;
  }

  // An early answer serves the first call alone; later calls ask the host again.
  function invoke(command, args) {
    var name = String(command);
    if (early.has(name) && isEmpty(args)) {
      var answer = early.get(name);
      early.delete(name);
      return answer;
    }
    return call(command, args);
  }

  function call(command, args) {
    return ready.then(function () {
      return new Promise(function (resolve, reject) {
        var id = nextCall++;
        pending.set(id, { resolve: resolve, reject: reject });
        var text;
        try { text = JSON.stringify(args === undefined ? {} : args); } catch (e) {
          pending.delete(id);
          reject('invalid args for command ' + command + ': not serialisable');
          return;
        }
        host.invoke(id, String(command), text);
      });
    });
  }

  function listen(event, handler, options) {
    var id = nextListener++;
    var target = options && typeof options.target === 'string' ? options.target : undefined;
    listeners.set(id, { event: String(event), handler: handler, target: target });
    return Promise.resolve(function () { listeners.delete(id); });
  }

  // Sent the moment the channel is up, before the page's own script has loaded.
  earlyCommands.forEach(function (command) {
    var answer = call(command, {});
    // Nobody may ever take it; its failure is the page's to see only if it does.
    answer.catch(function () {});
    early.set(String(command), answer);
  });

  Object.defineProperty(window, '__QOR_BRIDGE__', {
    value: Object.freeze({ label: label, platform: platform, ready: ready, invoke: invoke, listen: listen }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
  connect();
})();
