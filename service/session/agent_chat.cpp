/*
 * Relays text between the desktop, the servers and the other party, and keeps chat_talk_table, the
 * record of open text talks keyed by call id. A delivered talk is entered in the table, announced
 * to the desktop and then answered to the ACD. Each way of ending one reports event 18 to the
 * desktop with the call id and the caller, so the caller must be read before the entry goes. Idle
 * times reported by the desktop are passed on to the ACD in a heart beat.
 */
#include "service/session/agent.h"

#include "service/foundation/Logging.h"
#include "service/foundation/time_texts.h"
#include "service/protocol/control_link_args.h"
#include "service/protocol/heartbeat_messages.h"
#include "service/protocol/message_dump.h"
#include "service/session/call_kinds.h"
#include "service/session/decode_message.h"
#include "service/foundation/json_text.h"
#include "service/session/login_info.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"

#include <cmath>
#include <limits>

// Text chat with the other party of a call, and the text talks (web chats) that the ACD delivers like
// calls: opened and answered at once, ended by the desktop, the ACD or the exit command.

namespace quorvex {
namespace {

constexpr int16_t kChatTalkEnded = 51;  // event 18's kind
constexpr const char* kTalkSeparator = "|$|";

// The agent's own connection is part of the same call, so the account comparison keeps a line from
// being sent back to its writer.
bool is_chat_partner(const connection& c, const std::string& account)
{
    const int32_t type = c.device.type;
    return (type == CallParty_Agent || type == CallParty_Department || type == CallParty_CClient) &&
           c.party_id != account;
}

// Seconds of idle time as the heart beat carries them: the fraction dropped, kept within 32 bits.
uint32_t idle_seconds(const Json::Value& value)
{
    const double seconds = value.isNumeric() ? value.asDouble() : 0.0;
    // Written as a negated comparison so that NaN, for which every comparison is false, also gives
    // 0.
    if (!(seconds >= 0)) return 0;
    // The upper bound is tested before the cast, because converting a double outside the target's
    // range is undefined. So 12.9 gives 12, -3 gives 0 and 5000000000 gives 4294967295.
    if (seconds >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(seconds);
}

}  // namespace

QUORVEX_HANDLER(agent::on_ActionSendChat)
{
    link_frame_reader call(data, length);
    std::string line;
    if (!call.ok() || !call.get_text(line)) return true;
    // The active call has priority; the held call is used only when there is no active one.
    const std::shared_ptr<local_call> talk = active_call ? active_call : held_call;
    if (!talk) return true;
    LOG_TRACE << "\n" << talk->to_string();
    const std::string& account = login_info->account;
    for (const connection& c : talk->connections) {
        if (!is_chat_partner(c, account)) continue;
        const server_endpoint server = text_chat_server(*configuration);
        // The line goes to the first partner found and the loop ends there, so in a call with
        // several partners the order of connections decides who gets it.
        send_text_chat(server.ip, server.port, this->transport, account, c.party_id, line);
        return true;
    }
    return true;
}

QUORVEX_HANDLER(agent::on_Text_TextChat)
{
    const auto chat = decoded<SIPCCMsg_Text_TextChat>(data, length);
    if (!chat) return true;
    notify_chat_msg_delivered(0, chat->Sender, chat->ChatWords);
    return true;
}

void agent::on_chat_talk_delivered(const std::shared_ptr<SIPCCMsg_ACD_CallDelivered>& delivered)
{
    chat_talk talk;
    talk.agent = login_info->account;
    talk.start_time = now_datetime_string();
    talk.caller = delivered->callerName.value_or("");
    talk.caller_account = caller_account_of(talk.caller);
    talk.media_type = delivered->talkType;
    talk.caller_type = delivered->callerType;
    const std::string call_id = delivered->callID.value_or("");
    // The table calls this back for a talk it drops for age, and the desktop then gets the same
    // end event as for a normal end. For id 42 and caller Ann the text is 42|$|Ann. No hang-up is
    // sent to the ACD from here.
    chat_talk_table.open(call_id, talk, tick_ms(), [this](const std::string& id, const chat_talk& old) {
        LOG_INFO << "chatTalk aged out, callid = " << id;
        notify_event_user_login_info(kChatTalkEnded, id + kTalkSeparator + old.caller);
    });
    // The desktop is told before the answer goes out. Numeric fields travel as text in this event.
    notify_add_talk_to_webchat(std::to_string(talk.media_type), talk.caller, login_info->account, call_id,
                               delivered->originalData, std::to_string(talk.caller_type), delivered->GetKeyWord());

    // The answer repeats the caller, call id and talk type of the delivery, and adds the manager
    // and extension number received at login.
    auto answer = std::make_shared<SIPCCMsg_Client_AgentAnswerCall>();
    answer->SetAgentID(login_info->account);
    answer->SetTheOtherParty(talk.caller);
    answer->callId = call_id;
    answer->managerId = configuration->loginSucc.managerID;
    answer->corpName = configuration->corpName;
    answer->extPhoneNo = configuration->loginSucc.extNo;
    answer->talkType = talk.media_type;
    const server_endpoint acd = acd_server(*configuration);
    send_direct(this->transport, answer, acd.ip, acd.port);
}

bool agent::end_chat_talk(const std::string& call_id)
{
    const chat_talk* talk = chat_talk_table.find(call_id);
    if (talk == nullptr) return false;
    // The event is built from the table's entry, so it has to precede the erase; talk must not be
    // used after that.
    notify_event_user_login_info(kChatTalkEnded, call_id + kTalkSeparator + talk->caller);
    LOG_INFO << "chatTalk结束";
    chat_talk_table.erase(call_id);
    return true;
}

void agent::end_all_chat_talks()
{
    // Tells the desktop about each talk taken from the table but sends the ACD no hang-up, unlike
    // a clear command from the desktop.
    for (const auto& [call_id, talk] : chat_talk_table.take_all()) {
        notify_event_user_login_info(kChatTalkEnded, call_id + kTalkSeparator + talk.caller);
        LOG_INFO << "chatTalk结束，callid = " << call_id;
    }
}

QUORVEX_HANDLER(agent::on_ActionWebChatClear)
{
    link_frame_reader call(data, length);
    std::string call_id;
    int32_t quiet = 0;
    if (!call.ok() || !call.get_text(call_id) || !call.get_int32(quiet)) return true;
    const chat_talk* talk = chat_talk_table.find(call_id);
    // An id with no open talk sends nothing, so a second clear for the same talk has no effect.
    if (talk == nullptr) return true;
    // A quiet value other than 0 suppresses only the message to the ACD. The talk is ended locally
    // and reported to the desktop in both cases.
    if (quiet == 0) {
        auto hangup = std::make_shared<SIPCCMsg_Client_AgentHangupCall>();
        hangup->agentJoinType = -1;
        hangup->bAgentAssigned = false;
        hangup->SetAgentID(login_info->account);
        hangup->SetTheOtherParty(talk->caller);
        hangup->SetCallID(call_id);
        hangup->talkType = talk->media_type;
        const server_endpoint acd = acd_server(*configuration);
        send_direct(this->transport, hangup, acd.ip, acd.port);
    }
    // Comes last because it removes the entry that talk points to, and the hang-up above takes its
    // caller and media type from there.
    end_chat_talk(call_id);
    return true;
}

QUORVEX_HANDLER(agent::action_web_chat_reportTimeOut)
{
    link_frame_reader call(data, length);
    std::string text;
    if (!call.ok() || !call.get_text(text)) return true;
    auto beat = std::make_shared<SIPCCMsg_HeartBeat>();
    beat->theSender = login_info->account;
    Json::Value report;
    if (!parse_json(text, report)) {
        LOG_INFO << "action_web_chat_reportTimeOut 字符串解析失败!";
        return false;
    }
    // Looking up a name is valid only on a JSON object or null, so any other top-level value is
    // replaced by null here. Without an array of sessions the loop is skipped, and the beat still
    // goes out with no idle entries.
    const Json::Value& sessions = report.isObject() ? report["sessionInfo"] : Json::Value::nullSingleton();
    if (sessions.isArray()) {
        for (const Json::Value& session : sessions) {
            if (!session.isObject()) continue;
            const Json::Value& id = session["callID"];
            ChatIdleEntry entry;
            // A numeric id such as 17 becomes the text 17. An array or object that has no text
            // form gives an empty id instead of making asString throw, and its entry is still
            // sent.
            entry.callID = id.isConvertibleTo(Json::stringValue) ? id.asString() : std::string();
            const uint32_t idle = idle_seconds(session["idelTime"]);
            entry.idleTime = static_cast<int32_t>(idle);
            LOG_INFO << "action_web_chat_reportTimeOut userID:" << entry.callID << "timeout: " << idle;
            beat->chatIdle.push_back(std::move(entry));
        }
    }
    const server_endpoint acd = acd_server(*configuration);
    send_direct(this->transport, beat, acd.ip, acd.port, 1);
    return true;
}

}  // namespace quorvex
