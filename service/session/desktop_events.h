#pragma once
// The events the agent sends the agent-panel control on its own initiative, one writer per kind.
// Each lays its datagram out in the fixed buffer and hands it to the local link; a datagram whose
// texts would not fit is refused with a log line and not sent.

#include "service/session/desktop_datagram.h"

#include <cstdint>
#include <functional>
#include <string>

namespace quorvex {

class desktop_events {
public:
    // The local link's send: (bytes, length, address and port of the control in network order).
    using sender = std::function<bool(const char*, int32_t, uint32_t, uint16_t)>;

    desktop_events(sender send, uint32_t ip, uint16_t port);

    void notify_event_login(int32_t outcome, int16_t flag);
    void notify_event_agent_login_succ(int32_t a, int16_t b, const std::string& t);
    void notify_event_agent_make_call_conf(int16_t value);
    void notify_agent_state_changed(int32_t state);
    void notify_call_delivered(const std::string& call_id, const std::string& caller, const std::string& callee,
                               const std::string& call_data);
    void notify_chat_msg_delivered(int32_t k, const std::string& talker, const std::string& content);
    void notify_system_msg(const std::string& text);
    void notify_queue_size(int32_t size);
    // The rate as a fraction; the event carries it in percent with two decimals.
    void notify_audio_lost_rate(float rate);
    void notify_event_agent_login_failed(const std::string& text);
    void notify_event_pre_out_dial_end(const std::string& text);
    void notify_event_user_login_info(int16_t kind, const std::string& text);
    void notify_event_agent_out_dial_conf(const std::string& text);
    void notify_add_talk_to_webchat(const std::string& t1, const std::string& t2, const std::string& t3,
                                    const std::string& t4, const std::string& t5, const std::string& t6,
                                    const std::string& t7);
    void notify_full_free_agent_info(const std::string& text);

    // An answer or event built elsewhere; false when it was refused or the link did not take it.
    bool send(const desktop_datagram& datagram) const;

private:
    static desktop_datagram event(int32_t id);

    sender send_;
    uint32_t ip_;
    uint16_t port_;
};

}  // namespace quorvex
