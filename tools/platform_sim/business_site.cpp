/*
 * Serves the business pages by filling placeholders in fixed HTML templates. The listener's
 * callback records the request target, then calls web_login_answer for the web login path and
 * answer() for the rest. answer() sends the download or a 404 by path; for a page it reads the
 * query with query_of, chooses the texts by actiontype and puts the escaped values into the
 * template. The functions that build answers are static and keep no state; the list of latest
 * targets is shared between requests and targets(), so seen_mutex_ guards it.
 */
#include "tools/platform_sim/business_site.h"

#include <iconv.h>

#include <map>
#include <utility>

namespace platform_sim {

namespace {

struct page_kind {
    const char* title;
    const char* intro;
};

// By the action of the address the desktop builds.
const std::map<std::string, page_kind> kPages = {
    {"StartService", {"Agent workspace", "Signed in. Calls and status arrive below."}},
    {"CallPhone", {"Incoming call", "The customer of the delivered call."}},
    {"OutDial", {"Outbound call", "The number being dialled."}},
    {"MainWeb", {"Main page", "The company's main business page."}},
    {"monitor", {"Call monitor", "Agents on calls: monitor, whisper or barge in."}},
    {"wxservice", {"Web chat", "Web-chat sessions of this agent."}},
};

// %TITLE% stands here twice and the other placeholders once; a placeholder added or repeated needs
// its own replaced() call in answer(). The script's refresh swallows the error when the desktop's
// interface is absent, so the page also opens in a plain browser.
constexpr const char* kPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>%TITLE%</title>
<style>
body { font-family: sans-serif; margin: 16px 24px; color: #1F2A36; background: #FFFFFF; }
h2 { color: #1E5AA8; margin: 0 0 4px; }
.row { margin: 8px 0; }
button { margin: 2px 4px 2px 0; padding: 3px 10px; }
#status { white-space: pre-wrap; border: 1px solid #C9D3DE; padding: 6px; height: 140px; overflow: auto;
          background: #F7F9FB; font-family: monospace; }
.phone { color: #1E5AA8; cursor: default; }
td { padding: 2px 12px 2px 0; }
</style></head>
<body>
<h2>%TITLE%</h2>
<div class="row">%INTRO%</div>
<table>%FIELDS%</table>
<div class="row">Agent state: <b id="state">-</b> &nbsp; Customer phone (double-click): <span class="phone">13800138000</span></div>
<div class="row">
  <input id="number" value="13800138000" size="14">
  <button onclick="api().WebMakeCall(number.value)">Dial</button>
  <button onclick="api().WebMakeAction('Hangup', '')">Hang up</button>
  <button onclick="api().WebTransferToIVR('1', 'survey')">Transfer to IVR</button>
  <button onclick="api().WebMakeCallMonit(number.value)">Monitor</button>
  <button onclick="api().WebQueryAllFreeAgentsInfo('')">Free agents</button>
</div>
<div class="row">Status texts from the desktop:</div>
<div id="status"></div>
%MONITOR%<script>
function api() { return window.orvantel_client_js_api; }
function refresh() {
  try { document.getElementById('state').textContent = api().WebGetState(''); } catch (e) {}
}
function orvantel_client_js_api_StatusNotify(text) {
  var box = document.getElementById('status');
  box.textContent += text + '\n';
  box.scrollTop = box.scrollHeight;
  refresh();
}
window.addEventListener('load', refresh);
</script>
</body></html>
)HTML";

// The monitor page scripts the desktop's monitor control: it connects to the platform's monitor
// centre, subscribes to every agent of its corp and group, and lists the documents that arrive.
constexpr const char* kMonitorPart = R"HTML(<div class="row">Monitor: <b id="monitor-state">waiting for the control</b></div>
<ol id="documents" data-centre="%CENTRE%" data-port="%PORT%" data-corp="%CORP%" data-group="%GROUP%"></ol>
<script>
function startMonitor() {
  var control = window.Vigilox_MFC, list = document.getElementById('documents');
  var state = document.getElementById('monitor-state');
  if (!control || startMonitor.done) return;
  startMonitor.done = true;
  control.OnSubscriptionInfo.connect(function (text) {
    var item = document.createElement('li');
    item.textContent = text;
    list.appendChild(item);
  });
  control.OnReConnect.connect(function () { state.textContent = 'connection lost'; });
  control.Initial(list.dataset.centre, list.dataset.port, function (code) {
    if (code !== 0) { state.textContent = 'Initial failed: ' + code; return; }
    control.SubscribeAllAgent(list.dataset.corp, list.dataset.group, function (code) {
      state.textContent = code === 0 ? 'subscribed' : 'SubscribeAllAgent failed: ' + code;
    });
  });
}
window.addEventListener('Vigilox_MFC', startMonitor);
startMonitor();
</script>
)HTML";

// Replaces the first occurrence only and returns the text unchanged when there is none, so a
// placeholder that stands twice needs two calls.
std::string replaced(std::string s, const std::string& from, const std::string& to)
{
    const size_t at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

// The result may stand in element text or in a double-quoted attribute. Single quotes stay as they
// are, so the templates must keep double quotes around attribute values.
std::string html_escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The desktop encodes query values in the platform's code page (GB18030); the pages are UTF-8.
std::string utf8_of_platform_text(const std::string& text)
{
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    // Four times the input is ample: a two-byte GB18030 character becomes at most three UTF-8
    // bytes, a four-byte one at most four. The input is copied because iconv takes a pointer to
    // non-const text.
    std::string in = text, out(text.size() * 4 + 4, '\0');
    char* from = in.data();
    char* to = out.data();
    size_t from_left = in.size(), to_left = out.size();
    // An invalid or cut-off byte sequence makes iconv fail, and the text then goes back
    // unconverted. The descriptor is closed before that test, so both ways out release it.
    const bool ok = iconv(cd, &from, &from_left, &to, &to_left) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!ok) return text;
    out.resize(out.size() - to_left);
    return out;
}

// Splits the part after the question mark into names and decoded values. Names are not decoded, a
// name without an equals sign gets an empty value, and the last of repeated names wins.
std::map<std::string, std::string> query_of(const std::string& target)
{
    std::map<std::string, std::string> q;
    const size_t mark = target.find('?');
    if (mark == std::string::npos) return q;
    std::string rest = target.substr(mark + 1);
    size_t from = 0;
    // For a=1&b the passes take a=1 from 0 to 3 and b from 4 to 5; from is then 6, past the size
    // of 5, and the loop ends.
    while (from <= rest.size()) {
        const size_t end = std::min(rest.find('&', from), rest.size());
        const std::string pair = rest.substr(from, end - from);
        const size_t eq = pair.find('=');
        std::string value = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
        // Plus signs turn into spaces before percent-decoding, so that an encoded plus (%2B) stays
        // a plus. The code page is converted last, since decoding is what yields its bytes.
        for (char& c : value)
            if (c == '+') c = ' ';
        q[pair.substr(0, eq)] = utf8_of_platform_text(percent_decoded(value));
        from = end + 1;
    }
    return q;
}

}  // namespace

// ---- Downloads: a small file the pages offer, for the desktop's download handling ----

http_answer business_site::download_answer()
{
    std::string body;
    // The content is the same each time: 2000 lines of 12 characters plus the digits of the line
    // number, 24000 + 6893 = 30893 bytes.
    for (int line = 1; line <= kDownloadLines; ++line) body += "order " + std::to_string(line) + ";done\n";
    return {200, "application/octet-stream", body};
}

// ---- end of downloads ----

// ---- Web login: the desktop's first page logs the platform's agent in ----

namespace {

// The page polls every 100 ms until the desktop's interface object exists, then sends account and
// password as one string joined by a bar. logIn.done and clearInterval prevent a second login.
// Both values stand in data attributes, so HTML escaping is enough and the script needs no quoting
// of its own.
constexpr const char* kWebLoginPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>Web login</title>
<style>
body { font-family: sans-serif; margin: 16px 24px; color: #1F2A36; background: #FFFFFF; }
h2 { color: #1E5AA8; margin: 0 0 4px; }
.row { margin: 8px 0; }
</style></head>
<body>
<h2>Web login</h2>
<div class="row">This page logs agent <b>%ACCOUNT%</b> of the simulated platform in through the desktop
(WebLogin), with the password the platform's scenario gives that agent. The desktop then shows its
main window, and the platform delivers a call once the agent is ready.</div>
<div class="row">Login: <b id="login-state">waiting for the desktop's page interface</b></div>
<div id="agent" data-account="%ACCOUNT%" data-password="%PASSWORD%"></div>
<script>
function logIn() {
  var api = window.orvantel_client_js_api, agent = document.getElementById('agent').dataset;
  if (typeof api !== 'object' || logIn.done) return;
  logIn.done = true;
  clearInterval(logIn.poll);
  api.WebLogin(agent.account + '|' + agent.password);
  document.getElementById('login-state').textContent = 'sent to the desktop: agent ' + agent.account + ' logs in';
}
logIn.poll = setInterval(logIn, 100);
logIn();
</script>
</body></html>
)HTML";

}  // namespace

std::string business_site::web_login_url() const
{
    return "http://" + address_ + ":" + std::to_string(listener_.port()) + kWebLoginPath;
}

http_answer business_site::web_login_answer(const web_login_agent& agent)
{
    if (agent.account.empty()) return {404, "text/plain", "no agent logs in on the web here"};
    const std::string html = replaced(replaced(kWebLoginPage, "%ACCOUNT%", html_escaped(agent.account)), "%ACCOUNT%",
                                      html_escaped(agent.account));
    return {200, "text/html; charset=utf-8", replaced(html, "%PASSWORD%", html_escaped(agent.password))};
}

// ---- end of web login ----

business_site::business_site(const std::string& address, uint16_t port, monitor_centre_at monitor_centre,
                             web_login_agent agent)
    : address_(address),
      monitor_centre_(std::move(monitor_centre)),
      web_login_(std::move(agent)),
      listener_("business pages", address, port, [this](const std::string& target) {
          {
              // listener_ is the last member, so the members used here are built before a request
              // can arrive and outlive the listener. The lock covers only the recording; the page
              // is built without it.
              const std::lock_guard<std::mutex> lock(seen_mutex_);
              // Request 1001 pushes out the first one. Targets that get a 404 are recorded too.
              if (seen_.size() == kKeptTargets) seen_.erase(seen_.begin());
              seen_.push_back(target);
          }
          const std::string path = target.substr(0, target.find('?'));
          return path == kWebLoginPath ? web_login_answer(web_login_) : answer(target, monitor_centre_);
      })
{
}

std::vector<std::string> business_site::targets() const
{
    const std::lock_guard<std::mutex> lock(seen_mutex_);
    return seen_;
}

std::string business_site::base() const
{
    return "http://" + address_ + ":" + std::to_string(listener_.port()) + "/";
}

http_answer business_site::answer(const std::string& target, const monitor_centre_at& monitor_centre)
{
    const std::string path = target.substr(0, target.find('?'));
    if (path == kDownloadPath) return download_answer();
    if (path != "/" && path != "/monitor/index") return {404, "text/plain", "not found"};
    const std::map<std::string, std::string> q = query_of(target);
    const auto action = q.find("actiontype");
    // No actiontype means the start page. An unknown one also shows it, but leaves kind at end(),
    // which the monitor test below must check before it reads the key.
    const auto kind = kPages.find(action == q.end() ? "StartService" : action->second);
    const page_kind page = kind == kPages.end() ? kPages.at("StartService") : kind->second;
    std::string fields;
    for (const char* name : {"agentname", "corpname", "deptname", "callerid", "calleeid", "callid", "username"}) {
        const auto f = q.find(name);
        if (f != q.end() && !f->second.empty())
            fields += "<tr><td>" + std::string(name) + "</td><td>" + html_escaped(f->second) + "</td></tr>";
    }
    std::string html = replaced(replaced(kPage, "%TITLE%", page.title), "%TITLE%", page.title);
    html = replaced(replaced(html, "%INTRO%", page.intro), "%FIELDS%", fields);
    std::string monitor;
    // The action decides here, not the path: /monitor/index without actiontype=monitor gives the
    // start page and no control script.
    if (kind != kPages.end() && kind->first == "monitor") {
        const auto field = [&q](const char* name) {
            const auto f = q.find(name);
            return f == q.end() ? std::string() : html_escaped(f->second);
        };
        monitor = replaced(replaced(kMonitorPart, "%CENTRE%", html_escaped(monitor_centre.address)), "%PORT%",
                           std::to_string(monitor_centre.port));
        monitor = replaced(replaced(monitor, "%CORP%", field("corpname")), "%GROUP%", field("deptname"));
    }
    // On the other pages monitor is empty, so this just removes the placeholder.
    html = replaced(html, "%MONITOR%", monitor);
    return {200, "text/html; charset=utf-8", html};
}

}  // namespace platform_sim
