/*
 * Turns each notification into one datagram and passes it to the sender function given at
 * construction, with the same address and port every time. A notifier starts from event(), which
 * writes the head, chains its values in the order the receiver reads them and ends in send(). The
 * notifiers ignore the result of send(), so an event that does not go out is not repeated here,
 * and only a refusal for size leaves a log line.
 */
#include "service/session/desktop_events.h"

#include "service/foundation/Logging.h"
#include "service/protocol/msg_numbers.h"
#include "service/session/desktop_ids.h"

#include <cstdio>

namespace quorvex {

namespace {

const char* const kSystemTalker = "system";

}  // namespace

// An empty sender is accepted; send() then returns false.
desktop_events::desktop_events(sender send, uint32_t ip, uint16_t port) : send_(std::move(send)), ip_(ip), port_(port)
{
}

// The name is empty, so the head takes 4 + 4 + 1 = 9 bytes and leaves 4087 of the 4096 for the
// values.
desktop_datagram desktop_events::event(int32_t id) { return desktop_datagram(Class_FuncEvent, id, std::string()); }

bool desktop_events::send(const desktop_datagram& datagram) const
{
    // Checked before the link is touched, because an incomplete datagram lacks the refused piece
    // and all that followed it.
    if (!datagram.complete()) {
        LOG_WARN << "desktop datagram refused: its texts exceed " << static_cast<unsigned>(desktop_datagram::kCapacity)
                 << " bytes";
        return false;
    }
    // Testing send_ first matters: calling an empty std::function would throw.
    return send_ && send_(datagram.data(), datagram.size(), ip_, port_);
}

void desktop_events::notify_event_login(int32_t outcome, int16_t flag)
{
    LOG_INFO << "notify_event_login";
    // A fixed 0 follows the flag, which makes the event 9 + 4 + 2 + 2 = 17 bytes long.
    send(event(eventidOnLogin).int32(outcome).int16(flag).int16(0));
}

void desktop_events::notify_event_agent_login_succ(int32_t a, int16_t b, const std::string& t)
{
    LOG_INFO << "notify_event_agent_login_succ";
    // The text goes out before b, unlike the parameter order.
    send(event(eventidOnAgentLoginSucc).int32(a).text(t).int16(b));
}

void desktop_events::notify_event_agent_make_call_conf(int16_t value)
{
    LOG_INFO << "notify_event_agent_make_call_conf";
    send(event(eventidOnAgentMakeCallConf).int16(value));
}

void desktop_events::notify_agent_state_changed(int32_t state)
{
    LOG_INFO << "notify_agent_state_changed  " << state;
    send(event(eventidOnClientStateChange).int32(state));
}

void desktop_events::notify_call_delivered(const std::string& call_id, const std::string& caller,
                                           const std::string& callee, const std::string& call_data)
{
    LOG_DEBUG << "notify GUI call delivered,callid: " << call_id << " ,caller: " << caller << ", callee: " << callee
              << ", OriginaData: " << call_data;
    // With four closing NULs, the texts may total 4083 bytes; longer call data costs the whole
    // event, not just its tail.
    send(event(eventidOnCallDelivered).text(call_id).text(caller).text(callee).text(call_data));
}

void desktop_events::notify_chat_msg_delivered(int32_t k, const std::string& talker, const std::string& content)
{
    LOG_DEBUG << "notify_chat_msg_delivered  content: " << content << ", talker: " << talker;
    // k comes first as a parameter but last in the datagram.
    send(event(eventidOnChatMsgDelivered).text(talker).text(content).int32(k));
}

// Travels as an ordinary chat message with k set to 0 and the fixed talker name.
void desktop_events::notify_system_msg(const std::string& text) { notify_chat_msg_delivered(0, kSystemTalker, text); }

void desktop_events::notify_queue_size(int32_t size) { send(event(eventidOnQueueSize).int32(size)); }

void desktop_events::notify_audio_lost_rate(float rate)
{
    char percent[64];
    // The rate goes out as text: 0.125 becomes "12.50". Even the largest float times 100 has 41
    // digits before the point, so 64 bytes are enough.
    std::snprintf(percent, sizeof percent, "%.2f", static_cast<double>(rate) * 100.0);
    send(event(eventidOnAudioLostRate).text(percent));
}

void desktop_events::notify_event_agent_login_failed(const std::string& text)
{
    LOG_INFO << "notify_event_agent_login_failed";
    send(event(eventidOnAgentLoginFailed).text(text));
}

void desktop_events::notify_event_pre_out_dial_end(const std::string& text)
{
    send(event(eventidOnPreOutDialEnd).text(text));
}

void desktop_events::notify_event_user_login_info(int16_t kind, const std::string& text)
{
    LOG_INFO << "notify_event_user_login_info  type: " << static_cast<int>(kind) << ", info: " << text;
    // Here the number precedes the text, the reverse of the chat message event.
    send(event(eventidOnUserLoginInfo).int16(kind).text(text));
}

void desktop_events::notify_event_agent_out_dial_conf(const std::string& text)
{
    LOG_INFO << "notify_event_agent_out_dial_conf";
    send(event(eventidOnAgentOutdialConf).text(text));
}

void desktop_events::notify_add_talk_to_webchat(const std::string& t1, const std::string& t2, const std::string& t3,
                                                const std::string& t4, const std::string& t5, const std::string& t6,
                                                const std::string& t7)
{
    // The seventh text is sent but does not appear in this log line.
    LOG_DEBUG << "notify_add_talk_to_webchat  scallType: " << t1 << ", scaller: " << t2 << ", callee: " << t3
              << ", scallid: " << t4 << ", OriginaData: " << t5 << ", callerType: " << t6;
    // Seven closing NULs leave 4080 bytes for the texts together.
    send(event(eventidOnAddTalkToWebChat).text(t1).text(t2).text(t3).text(t4).text(t5).text(t6).text(t7));
}

void desktop_events::notify_full_free_agent_info(const std::string& text)
{
    // The text shares the datagram with the head and its own NUL, so one longer than 4086 bytes is
    // not sent at all.
    send(event(eventidOnGetFullFreeAgentInfo).text(text));
}

}  // namespace quorvex
