// The control's 25 events, read from the link and raised with the desktop's shapes: BOOL and short
// values that the service sends as int32 are narrowed, and event 25's JSON becomes its two texts.

#include "desktop/shell/CCorvane.h"

#include "service/foundation/json_text.h"
#include "service/protocol/control_link_ids.h"

#include <json/json.h>

#include <array>
#include <memory>

using namespace quorvex;

namespace {

// Reads the event's arguments in order; ok() turns false at the first that is missing.
class event_reader {
public:
    explicit event_reader(const corvane::link_message& m) : r_(m.bytes.data(), static_cast<int32_t>(m.bytes.size()))
    {
        // Starts from the frame reader's own verdict: a datagram it rejects at construction gives
        // only empty texts and zeros, and ok() stays false.
        ok_ = r_.ok();
    }
    bool ok() const { return ok_; }
    std::string text()
    {
        std::string s;
        // The && skips the read once an earlier one has failed, and ok_ never turns true again.
        // Callers can therefore read every argument without checking and ask ok() once at the end;
        // until then a returned empty text or 0 may just mean a failed read.
        ok_ = ok_ && r_.get_text(s);
        return s;
    }
    int32_t int32()
    {
        int32_t v = 0;
        ok_ = ok_ && r_.get_int32(v);
        return v;
    }
    int16_t int16()
    {
        int16_t v = 0;
        ok_ = ok_ && r_.get_int16(v);
        return v;
    }
    // Takes a whole int32 from the datagram and reduces any nonzero value to 1, so -1 also arrives
    // as 1.
    BOOL boolean() { return int32() != 0 ? 1 : 0; }
    // Consumes an int32 but keeps its low 16 bits, so 65537 becomes 1. It can't be swapped with
    // int16(), which consumes a shorter field and would leave the next read at the wrong place.
    int16_t narrow() { return static_cast<int16_t>(int32()); }

private:
    link_frame_reader r_;
    bool ok_ = false;
};

// Event 25 carries {"name": command, "param": data}.
bool split_receive_info(const std::string& json, std::string& command, std::string& data)
{
    Json::Value root;
    // The object check must come before the lookups by name, since jsoncpp doesn't allow them on
    // an array, number or string. On failure command and data are left as they were.
    if (!quorvex::parse_json(json, root) || !root.isObject()) return false;
    if (!root["name"].isString()) return false;
    command = root["name"].asString();
    // A text param is passed on without its JSON quotes; other kinds are written back as JSON, so
    // the number 5 gives "5", an object its JSON text, and an absent param "null".
    data = root["param"].isString() ? root["param"].asString() : Json::writeString(Json::StreamWriterBuilder(), root["param"]);
    return true;
}

}  // namespace

// Called by dispatch_events with one event already taken off the queue. Each read advances the
// reader, so the order of reads in a case is the order of the fields in the datagram and must not
// be changed.
void CCorvane::raise(const corvane::link_message& m)
{
    event_reader r(m);
    // Each case reads all arguments first, so that nothing is raised from a datagram cut short.
    auto when_whole = [&](auto emit_it) {
        // Looks at the reader when called, not when the lambda is made, so a case must finish its
        // reads before calling it. Bytes left over after the last argument are not noticed.
        if (r.ok()) {
            emit_it();
        } else {
            log("corvane: event " + std::to_string(m.id) + " cut short; dropped");
        }
    };
    switch (m.id) {
    case eventidOnLogin: {
        const BOOL ok = r.boolean();
        const int16_t code = r.int16();
        when_whole([&] { emit OnLogin(ok, code); });
        break;
    }
    case eventidOnAgentLoginSucc: {
        const BOOL ok = r.boolean();
        const std::string account = r.text();
        const int16_t code = r.int16();
        when_whole([&] { emit OnAgentLoginSucc(ok, account, code); });
        break;
    }
    case eventidOnAgentLogoutConf: {
        const int16_t code = r.int16();
        when_whole([&] { emit OnAgentLogoutConf(code); });
        break;
    }
    case eventidOnAgentMakeCallConf: {
        const int16_t code = r.int16();
        when_whole([&] { emit OnAgentMakeCallConf(code); });
        break;
    }
    case eventidOnClientStateChange: {
        // The state travels as an int32 here, unlike the codes above, which are read as int16.
        const int16_t state = r.narrow();
        when_whole([&] { emit OnClientStateChange(state); });
        break;
    }
    case eventidOnCallDelivered: {
        // Declarators in one declaration are initialised left to right, so the texts come out in
        // datagram order. Calling r.text() directly in the signal's argument list would leave that
        // order unspecified.
        const std::string a = r.text(), b = r.text(), c = r.text(), d = r.text();
        when_whole([&] { emit OnCallDelivered(a, b, c, d); });
        break;
    }
    case eventidOnSystemStatusInfo: {
        const std::string t = r.text();
        when_whole([&] { emit OnSystemStatusInfo(t); });
        break;
    }
    case eventidOnChatMsgDelivered: {
        const std::string sender = r.text(), text = r.text();
        const BOOL flag = r.boolean();
        when_whole([&] { emit OnChatMsgDelivered(sender, text, flag); });
        break;
    }
    case eventidOnQueueSize: {
        const int32_t size = r.int32();
        when_whole([&] { emit OnQueueSize(size); });
        break;
    }
    case eventidOnGetGroupInfo:
    case eventidOnGetOneGroupFreeAgentInfo:
    case eventidOnGetFullFreeAgentInfo:
    case eventidOnGetFullTalkingAgentInfo:
    case eventidOnAudioLostRate:
    case eventidOnAgentLoginFailed:
    case eventidOnPreOutDialEnd:
    case eventidOnAgentOutdialConf:
    case eventidOnIVRReturnToAgentConf:
    case eventidOnNotifyAgentLoginConf: {
        const std::string t = r.text();
        // These events share one shape, a single text, so it is read once and the id is used again
        // to choose the signal. An id added to the outer labels needs its own case here too, or
        // the default would raise it as OnNotifyAgentLoginConf.
        when_whole([&] {
            switch (m.id) {
            case eventidOnGetGroupInfo: emit OnGetGroupInfo(t); break;
            case eventidOnGetOneGroupFreeAgentInfo: emit OnGetOneGroupFreeAgentInfo(t); break;
            case eventidOnGetFullFreeAgentInfo: emit OnGetFullFreeAgentInfo(t); break;
            case eventidOnGetFullTalkingAgentInfo: emit OnGetFullTalkingAgentInfo(t); break;
            case eventidOnAudioLostRate: emit OnAudioLostRate(t); break;
            case eventidOnAgentLoginFailed: emit OnAgentLoginFailed(t); break;
            case eventidOnPreOutDialEnd: emit OnPreOutDialEnd(t); break;
            case eventidOnAgentOutdialConf: emit OnAgentOutdialConf(t); break;
            case eventidOnIVRReturnToAgentConf: emit OnIVRReturnToAgentConf(t); break;
            default: emit OnNotifyAgentLoginConf(t); break;
            }
        });
        break;
    }
    case eventidOnServiceStateChange: {
        // watch_link and read_beats queue this event themselves through service_state_event, which
        // writes the state with put_int16; the read must keep that width.
        const int16_t state = r.int16();
        when_whole([&] { emit OnServiceStateChange(state); });
        break;
    }
    case eventidOnUserLoginInfo: {
        const int16_t type = r.int16();
        const std::string text = r.text();
        when_whole([&] { emit OnUserLoginInfo(type, text); });
        break;
    }
    case eventidOnACDSendStrMsg: {
        const std::string a = r.text(), b = r.text();
        when_whole([&] { emit OnACDSendStrMsg(a, b); });
        break;
    }
    case eventidOnLoginSendStrMsg: {
        const int32_t a = r.int32();
        const std::string b = r.text(), c = r.text();
        when_whole([&] { emit OnLoginSendStrMsg(a, b, c); });
        break;
    }
    case eventidOnAddTalkToWebChat: {
        std::array<std::string, 7> s;
        // The loop runs all seven times even when the datagram ends early; the remaining texts
        // stay empty and when_whole drops the event.
        for (std::string& one : s) one = r.text();
        when_whole([&] { emit OnAddTalkToWebChat(s[0], s[1], s[2], s[3], s[4], s[5], s[6]); });
        break;
    }
    case eventidOnReceiveInfo: {
        const std::string json = r.text();
        std::string command, data;
        // r.ok() is tested first so that a truncated datagram is logged as cut short by
        // when_whole, not as JSON without a name.
        if (r.ok() && !split_receive_info(json, command, data)) {
            log("corvane: event 25 without a JSON name; dropped");
            break;
        }
        when_whole([&] { emit OnReceiveInfo(command, data); });
        break;
    }
    default:
        // An unknown id costs only this event: raise returns normally and dispatch_events goes on
        // with the next.
        log("corvane: unknown event " + std::to_string(m.id) + " dropped");
        break;
    }
}
