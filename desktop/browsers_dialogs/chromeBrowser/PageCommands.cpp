/*
 * Turns a web page's named request into an action of the desktop. Call checks that the page's
 * origin is a configured site, finds the name in the table of the interface used, checks the
 * arguments and hands over to a Dispatch built for that one call. Dispatch::run then picks the
 * action by name: a record or another callback through Host(), or an answer from the process-wide
 * Stores. Callbacks that are unset are skipped, so the window has to fill them in before its pages
 * ask. The login token links calls: WebGetToken sets it and the next login uses it up.
 */
#include "desktop/browsers_dialogs/chromeBrowser/PageCommands.h"

#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/DesktopLog.h"
#include "desktop/foundation/Environment.h"
#include "desktop/foundation/Globals.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>

#include <cstring>
#include <map>
#include <memory>

namespace {

using Api = PageCommands::Api;
using Function = PageCommands::Function;

// Main window messages a page request travels in.
enum : uint32_t {
    // These numbers travel in the last four bytes of the record, so both sides have to agree on
    // them.
    kSendCaller = 1687, kCallMonit = 1690, kStopCallMonit = 1691, kTextNotify = 1692, kTwiceCheck = 1694,
    kTransferToIvr = 1695, kTransferToIvrEx = 1696, kOpenUrl = 1697, kQueryTalking = 1698, kQueryFree = 1699,
    kMakeAction = 1700, kLogin = 1702, kLoginS = 1703, kStartConference = 1704, kStopConference = 1705,
    kPayConference = 1706, kSetCallNum = 1707, kWeChatClear = 1710, kMakeCall = 1712,
    kMonitorClearCall = 1713, kMonitorEarTalk = 1714, kMonitorStopEarTalk = 1715, kMonitorInterrupt = 1716,
};
// Goes to the copy_data callback as its kind, not into a record.
constexpr uint32_t kCopyDataWebMakeCall = 268;
// Joins name and value in one stored entry: name "a" with value "5" is kept as "a|||5".
constexpr const char* kVarSeparator = "|||";
constexpr const char* kTokenAlphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr const char* kFotrelProgram = "Fotrel";
constexpr const char* kPageTexts = "ChromeApp";  // the language section of the pages' refusals
// Both ends belong to the range of message kinds that flash the chat button.
constexpr int kFirstFlashKey = 7, kLastFlashKey = 12;

// For these entries the parameter count is exact: Call ignores a request that brings another
// number of arguments.
const std::vector<Function> kBridge = {
    {"WebMakeAction", 2, false}, {"WebMakeCall", 1, false}, {"WebLogin", 1, false}, {"WebLoginS", 1, false},
    {"WebMakeCallHide", 1, false}, {"WebMakeCallSendCaller", 2, false}, {"WebMakeCallMonit", 1, false},
    {"WebStopCallMonit", 1, false}, {"WebTextNotify", 2, false}, {"WebTwiceCheck", 2, false},
    {"WebTransferToIVR", 2, false}, {"WebTransferToIVREx", 2, false}, {"WebOpenUrlWithDefaultBroswer", 1, false},
    {"WebQueryAllTalkingAgentsInfo", 1, false}, {"WebQueryAllFreeAgentsInfo", 1, false}, {"WebSaveVar", 2, true},
    {"WebLoadVar", 1, true}, {"WebGetToken", 1, true}, {"WebStartConference", 1, false},
    {"WebStopConference", 1, false}, {"WebPayConference", 1, false}, {"WebSetCallNum", 1, false},
    {"WebGetState", 1, true},
};

// Here the count says how many leading arguments must be texts, except where text_params gives a
// lower one; further arguments are let through.
const std::vector<Function> kExternal = {
    {"DISPID_NEWWINDOW2", 2, false}, {"showModalDialog", 3, false}, {"showModelessDialog", 3, false},
    {"WebMakeAction", 2, false}, {"WebMakeCall", 1, false}, {"WebLogin", 1, false}, {"WebLoginS", 1, false},
    {"WebMakeCallHide", 1, false}, {"WebMakeCallSendCaller", 2, false}, {"WebMakeCallMonit", 1, false},
    {"WebStopCallMonit", 1, false}, {"WebMonitorClearCall", 1, true}, {"WebMonitorEarTalk", 1, true},
    {"WebMonitorStopEarTalk", 1, true}, {"WebMonitorInterrupt", 1, true}, {"WebTextNotify", 2, false},
    {"WebTwiceCheck", 2, false}, {"WebTransferToIVR", 2, false}, {"WebTransferToIVREx", 2, false},
    {"WebOpenUrlWithDefaultBroswer", 1, false}, {"WebQueryAllTalkingAgentsInfo", 1, false},
    {"WebQueryAllFreeAgentsInfo", 1, false}, {"WebSaveVar", 2, true}, {"WebLoadVar", 1, true},
    {"WebGetToken", 1, true}, {"WebStartConference", 1, false}, {"WebStopConference", 1, false},
    {"WebPayConference", 1, false}, {"WebSendMsgtoAgent", 1, false}, {"WebWeChatMsgClear", 2, false},
    {"WebOpenFotrelProcess", 1, false}, {"WebWeChatMsgTransport", 3, false}, {"ActiveWebChatPage", 1, false},
    {"WebGetState", 1, true}, {"WebATTEngineOnResult", 1, true},
};

// One set for the whole process, shared by the pages of both interfaces; nothing here locks it.
struct Stores {
    std::string web_base;
    std::map<QString, std::vector<QString>> vars;  // by origin: a page reads only its own site's values
    // Empty means that no token is outstanding; NewToken's leading "_" keeps a real one from being
    // empty.
    std::string token;
    std::unique_ptr<QProcess> fotrel;  // our own capture tool, the only process we end
};

Stores& stores()
{
    static Stores s;
    return s;
}

QString origin_of(const QUrl& url)
{
    // The default port is written out so that equal sites compare equal: an https address without
    // a port gives ":443", the same as one that names 443.
    return url.scheme() + "://" + url.host() + ":" + QString::number(url.port(url.scheme() == "https" ? 443 : 80));
}

// Cut on a character boundary so the record's area keeps a whole text.
std::string cut_text(const std::string& text)
{
    // Leaves at least one zero byte in the area. With 1022 plain bytes and then a three-byte
    // character, n starts at 1023 inside that character and steps back to 1022, which drops the
    // character whole.
    size_t n = std::min(text.size(), PageCommands::kTextArea - 1);
    while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

// Holds the arguments of one call; what outlives the call is kept in Stores.
class Dispatch {
public:
    Dispatch(Api api, const QUrl& page, const QVariantList& args) : api_(api), page_(page), args_(args) {}

    // Looks only at the first count arguments: further ones may be of another type, and a count of
    // 0 accepts whatever came.
    bool strings(int count) const
    {
        for (int i = 0; i < count; ++i)
            if (i >= args_.size() || args_[i].typeId() != QMetaType::QString) return false;
        return true;
    }
    // A missing argument reads as an empty text, so callers need no size check of their own.
    std::string text(int i) const { return i < args_.size() ? args_[i].toString().toStdString() : std::string(); }

    // Marks both slots of the record as texts, even when one is empty, because neither pointer is
    // null.
    void texts(uint32_t command) const
    {
        const std::string a = text(0), b = text(1);
        send(PageCommands::Record(command, &a, 0, &b, 0));
    }
    bool is_text(int i) const { return i < args_.size() && args_[i].typeId() == QMetaType::QString; }
    // The text takes the first slot and the number num3 the second, so the receiver finds the
    // flags 1 and 0.
    void one_text(uint32_t command, int num3 = 0) const
    {
        const std::string a = text(0);
        send(PageCommands::Record(command, &a, 0, nullptr, num3));
    }
    // Sends the command with two zero numbers; the page's own argument is checked by Call but not
    // passed on.
    intptr_t ints(uint32_t command) const { return send(PageCommands::Record(command, nullptr, 0, nullptr, 0)); }
    // The text goes into the second slot here, behind a zero number, unlike in one_text.
    void ints_text(uint32_t command) const
    {
        const std::string b = text(0);
        send(PageCommands::Record(command, nullptr, 0, &b, 0));
    }
    // Gives the window's answer, or 0 when no bridge is set, which a caller cannot tell from an
    // answer of 0.
    intptr_t send(const std::vector<char>& record) const
    {
        return PageCommands::Host().bridge ? PageCommands::Host().bridge(record) : 0;
    }
    // The key is both the log entry and the name of the translated text; the log is written even
    // without a box callback.
    void box(const char* key, const char* caption) const
    {
        WriteGuiLog(std::string("page request refused: ") + key);
        if (PageCommands::Host().box) PageCommands::Host().box(caption, GetDesktopString(kPageTexts, key));
    }
    void event(const std::string& text) const
    {
        if (PageCommands::Host().page_event) PageCommands::Host().page_event(text);
    }

    // Saving a name again overwrites its entry in place: "a" with "5" and then "6" leaves just
    // "a|||6". The page gets undefined either way.
    QVariant save_var() const
    {
        const QString name = args_.value(0).toString().trimmed(), value = args_.value(1).toString().trimmed();
        if (name.isEmpty()) return {};
        std::vector<QString>& list = stores().vars[origin_of(page_)];
        // The separator belongs to the prefix, so that saving "a" does not hit the entry of "ab".
        const QString prefix = name + kVarSeparator;
        for (QString& entry : list)
            if (entry.startsWith(prefix)) return entry = prefix + value, QVariant();
        list.push_back(prefix + value);
        return {};
    }
    QVariant load_var() const
    {
        const QString prefix = args_.value(0).toString() + kVarSeparator;
        for (const QString& entry : stores().vars[origin_of(page_)])
            if (entry.startsWith(prefix)) return entry.mid(prefix.size());
        // An unknown name gives an empty text, not undefined.
        return QString();
    }
    // A new token replaces the one before, so of several pages that asked only the latest holds a
    // current one.
    QVariant token() const
    {
        stores().token = PageCommands::NewToken();
        return QString::fromStdString(stores().token);
    }
    // Without a callback the state reads 0.
    int state() const { return PageCommands::Host().agent_state ? PageCommands::Host().agent_state() : 0; }

    // WebLoginS is refused with a box while no token is outstanding. Either kind of login clears
    // the token, so the next WebLoginS needs a new WebGetToken first; an empty text returns early
    // and keeps it.
    void login(bool with_token) const
    {
        if (text(0).empty()) return;
        if (with_token && stores().token.empty()) return box("LOGINTAKENERROR", "Kalvora");
        // The token must still be in the store during this send, since the receiver reads it
        // through PageCommands::Token().
        one_text(with_token ? kLoginS : kLogin);
        stores().token.clear();  // after the main window has checked it
    }
    // The two interfaces take different ways: the bridge sends a record whose second number is 1
    // for a hidden call, window.external hands two texts to copy_data.
    void make_call(bool hidden) const
    {
        if (api_ == Api::Bridge) return one_text(kMakeCall, hidden ? 1 : 0);
        // The main window decodes a hidden number's dial: "1" for WebMakeCallHide.
        if (PageCommands::Host().copy_data)
            PageCommands::Host().copy_data(kCopyDataWebMakeCall, {text(0), hidden ? "1" : "0"});
    }
    // Both texts must be filled; otherwise the agent sees a box and nothing is sent.
    void send_caller() const
    {
        if (text(0).empty() || text(1).empty()) return box("EXNUMBERERROR", "ERROR");
        texts(kSendCaller);
    }
    // The session is removed from the shared list before the window is told, so its handler
    // already finds it gone.
    void wechat_clear() const
    {
        const std::string id = text(0);
        if (id.empty()) return;
        g_WebChatSessions.Remove(id, false);
        // Only the texts "true" and "TRUE" give 1 in the record; a missing argument or one of
        // another type gives 0.
        const QString flag = is_text(1) ? args_.value(1).toString() : QString();
        send(PageCommands::Record(kWeChatClear, &id, 0, nullptr, flag == "true" || flag == "TRUE" ? 1 : 0));
    }
    void wechat_transport() const;

    QVariant run(const std::string& name) const;

private:
    Api api_;
    QUrl page_;
    QVariantList args_;
};

// A page tells of a web-chat message: the talk stays alive, and unless the agent already looks at
// the web-chat page the chat button flashes and the tray is told.
void Dispatch::wechat_transport() const
{
    WriteGuiLog("多渠道聊天中，WebWeChatMsgTransport");
    const PageHost& host = PageCommands::Host();
    // A bad id is only logged: the notice further down does not depend on it.
    if (!is_text(0)) WriteGuiLog("callid为无效参数!");
    else if (!text(0).empty()) g_WebChatSessions.Touch(text(0));
    bool type_ok = false;
    const int type = args_.value(2).toInt(&type_ok);
    const QMetaType::Type kind = static_cast<QMetaType::Type>(args_.value(2).typeId());
    // Accepts whole numbers only. 7.0 passes as 7; 7.5 fails because the converted int no longer
    // equals it; the text "7" fails by its type although toInt succeeds.
    const bool whole = type_ok && (kind == QMetaType::Int || kind == QMetaType::LongLong ||
                                   (kind == QMetaType::Double && args_.value(2).toDouble() == type));
    // The order decides which line is logged: first the name, then the number, and last whether
    // the web-chat page is in front. The two checks in the middle need the notice callback.
    if (!is_text(1)) {
        WriteGuiLog("name为无效参数!");
    } else if (host.web_chat_notice && !whole) {
        WriteGuiLog("inOrOut为无效参数!");
    } else if (host.web_chat_notice && !(host.web_chat_in_front && host.web_chat_in_front())) {
        WriteGuiLog("会话消息类型为:" + std::to_string(type) + "!");
        // Kinds 7 to 12 flash the button; another number, such as 13, is only logged. The notice
        // below is handed over in both cases.
        if (type >= kFirstFlashKey && type <= kLastFlashKey) {
            if (host.flash) host.flash(type);
        } else {
            WriteGuiLog("inOrOut为有效参数，但是其值不在设定的范围内!");
        }
        return host.web_chat_notice({text(1), type});
    }
    // Reached after a refused argument, without a notice callback, and also when the web-chat page
    // is already in front.
    WriteGuiLog("Lumastra客户端、托盘区图标不能闪烁!web端传来的参数无效!");
}

// Expects the name in the table's spelling and arguments that Call has checked. An invalid
// QVariant becomes undefined in the page.
QVariant Dispatch::run(const std::string& n) const
{
    // The maps group functions by the record they send: two texts here, then one text, then none.
    // A new function of the same shape needs an entry here and in the function tables.
    static const std::map<std::string, uint32_t> kTexts = {
        {"WebMakeAction", kMakeAction}, {"WebTextNotify", kTextNotify}, {"WebTwiceCheck", kTwiceCheck},
        {"WebTransferToIVR", kTransferToIvr}, {"WebTransferToIVREx", kTransferToIvrEx}};
    static const std::map<std::string, uint32_t> kText = {
        {"WebOpenUrlWithDefaultBroswer", kOpenUrl}, {"WebStartConference", kStartConference},
        {"WebPayConference", kPayConference}, {"WebSetCallNum", kSetCallNum}};
    static const std::map<std::string, uint32_t> kInts = {
        {"WebStopCallMonit", kStopCallMonit}, {"WebQueryAllTalkingAgentsInfo", kQueryTalking},
        {"WebQueryAllFreeAgentsInfo", kQueryFree}, {"WebStopConference", kStopConference}};
    // Sent like kInts, but the window's answer goes back to the page.
    static const std::map<std::string, uint32_t> kMonitor = {
        {"WebMonitorClearCall", kMonitorClearCall}, {"WebMonitorEarTalk", kMonitorEarTalk},
        {"WebMonitorStopEarTalk", kMonitorStopEarTalk}, {"WebMonitorInterrupt", kMonitorInterrupt}};

    // The comma runs the void call first and then returns undefined.
    if (auto it = kTexts.find(n); it != kTexts.end()) return texts(it->second), QVariant();
    if (auto it = kText.find(n); it != kText.end()) return one_text(it->second), QVariant();
    if (auto it = kInts.find(n); it != kInts.end()) return ints(it->second), QVariant();
    // Answered at once: the page gets the main window's answer.
    if (auto it = kMonitor.find(n); it != kMonitor.end()) return QVariant(static_cast<int>(ints(it->second)));
    if (n == "WebMakeCall" || n == "WebMakeCallHide") return make_call(n == "WebMakeCallHide"), QVariant();
    if (n == "WebMakeCallSendCaller") return send_caller(), QVariant();
    if (n == "WebMakeCallMonit") return ints_text(kCallMonit), QVariant();
    if (n == "WebLogin" || n == "WebLoginS") return login(n == "WebLoginS"), QVariant();
    if (n == "WebSaveVar") return save_var();
    if (n == "WebLoadVar") return load_var();
    if (n == "WebGetToken") return token();
    if (n == "WebGetState") return state();
    if (n == "WebWeChatMsgClear") return wechat_clear(), QVariant();
    if (n == "WebWeChatMsgTransport") return wechat_transport(), QVariant();
    if (n == "WebOpenFotrelProcess") return PageCommands::StartCaptureTool(), QVariant();
    if (n == "ActiveWebChatPage") {
        // The button is pressed only after the event has gone out, and not at all when no event
        // callback is set.
        if (!text(0).empty() && PageCommands::Host().page_event) {
            event("Type=ActionEvent&Status=ActiveWebChatPage&Param=" + text(0));
            if (PageCommands::Host().web_chat_button) PageCommands::Host().web_chat_button();
        }
        return {};
    }
    if (n == "WebATTEngineOnResult") {
        if (!text(0).empty()) event("Type=ActionEvent&Status=WebATTEngineOnResult&Param=" + text(0));
        // The page gets the number 0 even for an empty text, not undefined.
        return 0;
    }
    // DISPID_NEWWINDOW2 and WebSendMsgtoAgent do nothing; the dialogs are the page view's own.
    return {};
}

// Parameters a window.external function takes as a number or an object, not as a text.
int text_params(const Function& f)
{
    // The result is the number of leading arguments that must be texts. WebWeChatMsgClear gives 1,
    // so its second argument may be missing or of another type, which wechat_clear handles itself.
    const std::string n = f.name;
    if (n == "WebWeChatMsgTransport") return 0;  // it checks and logs its own arguments
    if (n == "WebWeChatMsgClear") return 1;
    if (n == "showModalDialog" || n == "showModelessDialog") return 1;
    if (n == "DISPID_NEWWINDOW2") return 0;
    return f.params;
}

}  // namespace

const std::vector<Function>& PageCommands::Functions(Api api)
{
    return api == Api::Bridge ? kBridge : kExternal;
}

// The pointer leads into a constant table and stays valid while the program runs.
const Function* PageCommands::Find(Api api, const QString& name)
{
    for (const Function& f : Functions(api))
        if (api == Api::Bridge ? name == f.name : name.compare(f.name, Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

// Works from the next request on, as IsBusinessOrigin gathers its addresses anew each time.
void PageCommands::SetWebBase(const std::string& base)
{
    stores().web_base = base;
}

// Compares scheme, host and port and ignores the path: a base on https admits every page of that
// host on port 443, but none on plain http.
bool PageCommands::IsBusinessOrigin(const QUrl& url)
{
    if (url.scheme() != "http" && url.scheme() != "https") return false;
    const CEnvironment& env = CEnvironment::GetInstance();
    std::vector<std::string> bases = env.CustomWebBases();
    bases.insert(bases.end(), {stores().web_base, env.WebLoginFirstUrl, env.UserDefinedFirstUrl, env.UserDefinedWebmainUrl});
    const QString origin = origin_of(url);
    for (const std::string& base : bases) {
        const QUrl b(QString::fromStdString(base).trimmed());
        // An address left empty, or written without a scheme, has no host and is skipped, so it
        // admits nothing.
        if (!b.host().isEmpty() && origin_of(b) == origin) return true;
    }
    return false;
}

PageHost& PageCommands::Host()
{
    static PageHost host;
    return host;
}

QVariant PageCommands::Call(Api api, const QUrl& page, const QString& name, const QVariantList& args, QString* error)
{
    // Comes before the name and the arguments are looked at, so a foreign page gets undefined
    // whatever it asks, and no error text.
    if (!IsBusinessOrigin(page)) {
        WriteGuiLog("page request of another site refused: " + page.host().toStdString());
        return {};
    }
    const Function* f = Find(api, name);
    if (api == Api::Bridge) {
        // Every bridge function takes one or two texts; the wrapper passes as many as it declares.
        const bool ok = (args.size() == 1 || args.size() == 2) && Dispatch(api, page, args).strings(int(args.size()));
        // Checked before the name: three arguments, or one that is no text, set the error even for
        // an unknown function.
        if (!ok) {
            if (error) *error = kArgError;
            return {};
        }
        // A wrong count within one or two stays silent: WebSaveVar with a single text returns
        // undefined without an error.
        if (f == nullptr || f->params != args.size()) return {};
    } else if (f == nullptr || !Dispatch(api, page, args).strings(text_params(*f))) {
        return {};
    }
    // Passes the table's spelling, because run compares exactly: "webmakecall" from
    // window.external arrives as "WebMakeCall".
    return Dispatch(api, page, args).run(f->name);
}

// A text pointer wins over the number of its slot; a null pointer selects the number.
std::vector<char> PageCommands::Record(uint32_t command, const std::string* text1, int32_t num1,
                                       const std::string* text2, int32_t num3)
{
    // The zero fill ends each text, since put_text copies no terminator.
    std::vector<char> r(kRecordSize, 0);
    const auto put_int = [&r](size_t at, int32_t v) { std::memcpy(r.data() + at, &v, sizeof v); };
    const auto put_text = [&r](size_t at, const std::string& t) {
        const std::string cut = cut_text(t);
        std::memcpy(r.data() + at, cut.data(), cut.size());
    };
    // The two flags take bytes 0 to 7, the areas start at 8 and 1032, and the command sits at
    // 2056, which with its four bytes makes 2060.
    constexpr size_t kArea1 = 8, kArea2 = kArea1 + kTextArea, kCommand = kArea2 + kTextArea;
    put_int(0, text1 ? 1 : 0);
    put_int(4, text2 ? 1 : 0);
    if (text1) put_text(kArea1, *text1);
    else put_int(kArea1, num1);
    if (text2) put_text(kArea2, *text2);
    else put_int(kArea2, num3);
    put_int(kCommand, static_cast<int32_t>(command));
    return r;
}

// Our own capture tool, started anew: only the child we started is ended.
void PageCommands::StartCaptureTool()
{
    std::unique_ptr<QProcess>& child = stores().fotrel;
    // The old child gets up to a second to end before it is replaced; this blocks the caller, as
    // does the wait for the start below.
    if (child) child->kill(), child->waitForFinished(1000);
    child = std::make_unique<QProcess>();
    // The program path goes in separately from its empty argument list, so spaces in the folder
    // name do not split it.
    child->start(QCoreApplication::applicationDirPath() + "/" + kFotrelProgram, {});
    if (child->waitForStarted(1000)) return;
    WriteGuiLog("page request refused: FAIL_OPEN_FOTREL");
    if (Host().box)
        Host().box(GetDesktopString("CMyMsgBoxDlg", "STRING_TIPS"), GetDesktopString("CMainFrame", "FAIL_OPEN_FOTREL"));
}

// Gives 33 characters: "_" and 32 drawn from the system's random source. bounded excludes its
// upper limit, so the index runs from 0 to 61.
std::string PageCommands::NewToken()
{
    std::string token = "_";
    for (int i = 0; i < kTokenChars; ++i)
        token += kTokenAlphabet[QRandomGenerator::system()->bounded(static_cast<int>(std::strlen(kTokenAlphabet)))];
    return token;
}

// Refers to the live store: after a login the same reference reads empty.
const std::string& PageCommands::Token()
{
    return stores().token;
}

// Leaves the web base and a running capture tool as they are.
void PageCommands::ResetStores()
{
    stores().vars.clear();
    stores().token.clear();
}
