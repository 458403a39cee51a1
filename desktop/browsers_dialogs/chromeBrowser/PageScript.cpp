/*
 * Builds the JavaScript text that a page runs ahead of its own scripts. The text is one function
 * expression put together from the opening, Qt's web channel client, the shim and the closing, and
 * then called with four JSON literals. In the page it first asks by prompt whether it may go on,
 * then the shim installs the bridge object, window.external and the channel. Calls that need an
 * answer at once go out through window.prompt, which blocks the page until it returns; the others
 * go to pageHost over the channel and wait in a queue until it has connected.
 */
#include "desktop/browsers_dialogs/chromeBrowser/PageScript.h"

#include "desktop/browsers_dialogs/chromeBrowser/PageCommands.h"
#include "desktop/browsers_dialogs/chromeBrowser/PageDialog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The control character at both ends keeps a page's ordinary prompt from looking like a call. A
// hex escape in C++ takes in as many hex digits as follow it, so the letter after \x01 must not be
// a digit or one of a to f; the "o" here ends the escape.
const char* const kPagePromptPrefix = "\x01orvantel-page-call\x01";

namespace {

// The whole script runs in every top document and first asks whether the document is one of a business
// site: the answer comes from the window at that moment, so it follows every navigation, however made.
constexpr const char* kOpening = R"JS(
(function (P, F, E, D) {
  if (window.top !== window) return;
  var offered = window.prompt(P + JSON.stringify({api: 'offer'}), '');
  if (!offered || !JSON.parse(offered).value) return;
)JS";

// Closes the opening; the web channel's client stays global for the business pages.
constexpr const char* kClosing = R"JS(
  window.QWebChannel = QWebChannel;
  shim(F, P, E, D);
})
)JS";

// F: the functions as [name, parameters, answers at once]; P: the prompt prefix; E: the argument error;
// D: the dialog scheme.
constexpr const char* kShim = R"JS(
function shim(F, P, E, D) {
  var host = null, waiting = [];
  function post(kind, name, args) {
    if (host) host.call(kind, name, args); else waiting.push([kind, name, args]);
  }
  function answer(kind, name, args) {
    var r = window.prompt(P + JSON.stringify({api: kind, name: name, args: args}), '');
    if (!r) return undefined;
    var o = JSON.parse(r);
    if (o.error) throw new Error(o.error);
    return o.value;
  }
  // The script waits for the dialog as it would for a modal window; the window answers when it closes.
  // An address that is none, or an argument that is no JSON value, opens nothing.
  function modal(args) {
    if (typeof args[0] !== 'string') return null;
    try {
      args[0] = new URL(args[0], location.href).href;
      var request = new XMLHttpRequest();
      request.open('GET', D + ':modal?' + encodeURIComponent(JSON.stringify(args)), false);
      request.send();
      return request.status === 200 ? JSON.parse(request.responseText)[0] : null;
    } catch (e) { return null; }
  }
  // The engine opens the dialog's window, which the desktop puts into a dialog; the page gets the window.
  function modeless(args) {
    if (typeof args[0] !== 'string') return null;
    try {
      args[0] = new URL(args[0], location.href).href;
      if (!answer('dialog', 'showModelessDialog', args)) return null;
      return window.open(args[0]) || null;
    } catch (e) { return null; }
  }
  function make(kind, f) {
    return function () {
      var args = [];
      for (var i = 0; i < f[1]; ++i) args.push(arguments[i] === undefined ? null : arguments[i]);
      if (kind === 'bridge')
        for (var j = 0; j < args.length; ++j) if (typeof args[j] !== 'string') throw new Error(E);
      if (kind === 'external' && f[0] === 'showModalDialog') return modal(args);
      if (kind === 'external' && f[0] === 'showModelessDialog') return modeless(args);
      if (f[2]) return answer(kind, f[0], args);
      post(kind, f[0], args);
    };
  }
  var api = (typeof window.orvantel_client_js_api === 'object' && window.orvantel_client_js_api) || {};
  F.bridge.forEach(function (f) { api[f[0]] = make('bridge', f); });
  window.orvantel_client_js_api = api;
  var byName = {};
  F.external.forEach(function (f) { byName[f[0].toLowerCase()] = make('external', f); });
  var external = new Proxy({}, {
    get: function (t, k) { return typeof k === 'string' ? byName[k.toLowerCase()] : undefined; },
    has: function (t, k) { return typeof k === 'string' && k.toLowerCase() in byName; }
  });
  try { Object.defineProperty(window, 'external', {value: external, configurable: true, writable: true}); }
  catch (e) { window.external = external; }
  new QWebChannel(qt.webChannelTransport, function (channel) {
    host = channel.objects.pageHost;
    waiting.splice(0).forEach(function (c) { host.call(c[0], c[1], c[2]); });
    // The monitor control answers through callbacks; a page waits for this event or finds it set.
    if (channel.objects.Vigilox_MFC) {
      window.Vigilox_MFC = channel.objects.Vigilox_MFC;
      window.dispatchEvent(new Event('Vigilox_MFC'));
    }
  });
  document.addEventListener('dblclick', function (e) {
    var el = e.target;
    if (!el || el.nodeType !== 1) return;
    post('view', 'dblclick', [el.tagName.toLowerCase(), el.innerText || el.textContent || '']);
  }, true);
}
)JS";

// Each function becomes an array of name, parameter count and answer flag, which the shim reads by
// position as f[0], f[1] and f[2]. The order here and the indexes in the shim must change
// together.
QJsonArray table(PageCommands::Api api)
{
    QJsonArray out;
    for (const PageCommands::Function& f : PageCommands::Functions(api)) out.append(QJsonArray{f.name, f.params, f.answers});
    return out;
}

QString literal(const QJsonValue& v)
{
    // QJsonDocument takes an array or an object at its top and no bare string, so the value is
    // wrapped in an array and the brackets are cut off again: a text abc is written as ["abc"] and
    // comes back as "abc" with its quotes.
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

}  // namespace

// The pieces have to stay in this order: the opening leaves a function body open, the client and
// the shim are declared inside it, and the closing uses both before it ends the function.
QString PageScriptSource()
{
    // The client script ships with Qt as a resource. Placed inside the function, its QWebChannel
    // is a local name there, which is why the closing copies it to window.
    QFile channel(":/qtwebchannel/qwebchannel.js");
    channel.open(QIODevice::ReadOnly);
    // The shim reads these two keys as F.bridge and F.external. A bridge function throws for an
    // argument that is no string, while an external one takes other values and is found whatever
    // the case of its name.
    const QJsonObject functions{{"bridge", table(PageCommands::Api::Bridge)},
                                {"external", table(PageCommands::Api::External)}};
    const QString prefix = literal(QString::fromLatin1(kPagePromptPrefix));
    // The four literals follow the parameter order P, F, E, D of the opening function; the shim
    // call in the closing takes F before P.
    return kOpening + QString::fromUtf8(channel.readAll()) + kShim + kClosing + "(" + prefix + ", " + literal(functions) +
           ", " + literal(QString(PageCommands::kArgError)) + ", " + literal(QString::fromLatin1(kDialogScheme)) + ");\n";
}
