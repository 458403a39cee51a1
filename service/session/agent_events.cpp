/*
 * Reports the agent's progress to the desktop control as event frames. Each notify method builds
 * one frame, with its fields in a fixed order, and hands it to send_frame, which alone decides
 * whether it is sent. set_agent_state is the gate for state changes: it stores the new state,
 * reports it and, on entering Waiting, asks the ACD for the queue size. The audio loss report is
 * posted to the service loop before its frame is built.
 */
#include "service/foundation/Logging.h"
#include "service/protocol/control_link_args.h"
#include "service/protocol/control_link_ids.h"
#include "service/protocol/msg_numbers.h"
#include "service/session/agent.h"
#include "service/session/agent_states.h"
#include "service/session/ipccmsg_loop.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"
#include "service/session/skill_groups.h"

#include <json/json.h>

#include <cstdio>

namespace quorvex {

namespace {

const char* const kSystemTalker = "system";

// Starts a frame of the event class. The put calls that follow append to it, so their order is the
// wire layout and must stay in step with the reader's.
link_frame_writer event(int32_t id) { return link_frame_writer(Class_FuncEvent, id, std::string()); }


}  // namespace

// A datagram whose texts would not fit the buffer is refused, never cut or overrun.
bool agent::send_frame(const link_frame_writer& frame)
{
    // The writer remembers an overflow, so a chain of put calls needs just this one check at the
    // end. The notify methods ignore the result: an event that is too long is lost, with a warning
    // as its only trace.
    if (!frame.ok()) {
        LOG_WARN << "message to the control refused: longer than "
                 << static_cast<unsigned int>(link_frame_writer::kCapacity) << " bytes";
        return false;
    }
    return send_to_control(frame.data(), frame.size());
}

void agent::notify_event_login(int32_t outcome, int16_t flag)
{
    LOG_INFO << "notify_event_login";
    send_frame(event(eventidOnLogin).put_int32(outcome).put_int16(flag).put_int16(0));
}

void agent::notify_event_agent_login_succ(int32_t a, int16_t b, const std::string& t)
{
    LOG_INFO << "notify_event_agent_login_succ";
    // The text goes between the two numbers, which differs from the parameter order.
    send_frame(event(eventidOnAgentLoginSucc).put_int32(a).put_text(t).put_int16(b));
}

void agent::notify_event_agent_make_call_conf(int16_t value)
{
    LOG_INFO << "notify_event_agent_make_call_conf";
    send_frame(event(eventidOnAgentMakeCallConf).put_int16(value));
}

void agent::notify_agent_state_changed()
{
    LOG_INFO << "notify_agent_state_changed  " << agent_state;
    send_frame(event(eventidOnClientStateChange).put_int32(agent_state));
}

void agent::notify_call_delivered(const std::string& call_id, const std::string& caller, const std::string& callee,
                                  const std::string& call_data)
{
    LOG_DEBUG << "notify GUI call delivered,callid: " << call_id << " ,caller: " << caller << ", callee: " << callee
              << ", OriginaData: " << call_data;
    send_frame(event(eventidOnCallDelivered).put_text(call_id).put_text(caller).put_text(callee).put_text(call_data));
}

void agent::notify_chat_msg_delivered(int32_t k, const std::string& talker, const std::string& content)
{
    LOG_DEBUG << "notify_chat_msg_delivered  content: " << content << ", talker: " << talker;
    // The number k is the first parameter but the last field of the frame.
    send_frame(event(eventidOnChatMsgDelivered).put_text(talker).put_text(content).put_int32(k));
}

// System texts use the ordinary chat event; only the talker name tells them apart from a partner's
// lines.
void agent::notify_system_msg(const std::string& text) { notify_chat_msg_delivered(0, kSystemTalker, text); }

void agent::notify_queue_size(int32_t size) { send_frame(event(eventidOnQueueSize).put_int32(size)); }

void agent::on_audio_lost_rate(float rate)
{
    // The posted task holds a weak pointer, so it neither keeps the agent alive nor touches it
    // once it is gone. The rate is copied into the task because the caller's value does not
    // outlive the call.
    std::weak_ptr<agent> weak_self = weak_from_this();
    loop->run_in_loop([weak_self, rate] {
        const std::shared_ptr<agent> self = weak_self.lock();
        if (!self) return;
        char percent[32];
        // The rate is a fraction and is sent as percent text with two decimals: 0.25 becomes
        // 25.00.
        std::snprintf(percent, sizeof percent, "%.2f", static_cast<double>(rate) * 100.0);
        self->send_frame(event(eventidOnAudioLostRate).put_text(percent));
    });
}

void agent::notify_event_agent_login_failed(const std::string& text)
{
    LOG_INFO << "notify_event_agent_login_failed";
    send_frame(event(eventidOnAgentLoginFailed).put_text(text));
}

void agent::notify_event_pre_out_dial_end(const std::string& text)
{
    send_frame(event(eventidOnPreOutDialEnd).put_text(text));
}

void agent::notify_event_user_login_info(int16_t kind, const std::string& text)
{
    LOG_INFO << "notify_event_user_login_info  type: " << static_cast<int>(kind) << ", info: " << text;
    send_frame(event(eventidOnUserLoginInfo).put_int16(kind).put_text(text));
}

void agent::notify_event_agent_out_dial_conf(const std::string& text)
{
    LOG_INFO << "notify_event_agent_out_dial_conf";
    send_frame(event(eventidOnAgentOutdialConf).put_text(text));
}

void agent::notify_add_talk_to_webchat(const std::string& t1, const std::string& t2, const std::string& t3,
                                       const std::string& t4, const std::string& t5, const std::string& t6,
                                       const std::string& t7)
{
    // The seventh text is sent to the control but left out of this log line.
    LOG_DEBUG << "notify_add_talk_to_webchat  scallType: " << t1 << ", scaller: " << t2 << ", callee: " << t3
              << ", scallid: " << t4 << ", OriginaData: " << t5 << ", callerType: " << t6;
    send_frame(event(eventidOnAddTalkToWebChat)
                   .put_text(t1)
                   .put_text(t2)
                   .put_text(t3)
                   .put_text(t4)
                   .put_text(t5)
                   .put_text(t6)
                   .put_text(t7));
}

void agent::set_agent_state(uint32_t state)
{
    const auto next = static_cast<int32_t>(state);
    // Setting the current state again is a no-op: the desktop gets no duplicate event and the ACD
    // no second queue request.
    if (next == agent_state) return;
    // Must come before the notification, which takes the state from this field and not from an
    // argument.
    agent_state = next;
    notify_agent_state_changed();
    // Only the change into Waiting goes on to the queue request below.
    if (next != Waiting) return;

    const conf& c = *configuration;
    const std::string& agent_name = c.loginSucc.agentName_Return;
    const std::string entry = first_skill_group_entry(c);
    LOG_INFO << "获取排队数(等待状态): agentid=" << agent_name << ", depart=" << entry;
    const server_endpoint acd = acd_server(c);
    send_get_calling_queue_info(acd.ip, acd.port, transport, entry, agent_name);
}

// The qualification is needed: the plain name would find this member, which takes no argument, and
// hide the function of the same name in the namespace.
bool agent::is_in_call_state() const { return quorvex::is_in_call_state(agent_state); }

void agent::notify_receive_info(const std::string& name, const std::string& param)
{
    LOG_DEBUG << "notify_receive_info:  " << name << "," << param;
    Json::Value info(Json::objectValue);
    info["name"] = name;
    info["param"] = param;
    Json::StreamWriterBuilder writer;
    // Empty indentation puts the whole object on one line, and line breaks inside values are
    // escaped. The added newline is therefore the only one and marks the end: name a and param b
    // give {"name":"a","param":"b"}.
    writer["indentation"] = "";
    send_frame(event(eventidOnReceiveInfo).put_text(Json::writeString(writer, info) + "\n"));
}

}  // namespace quorvex
