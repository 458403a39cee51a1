#pragma once
// An agent with its servers on loopback, call actions whose probes, clock and streams the test
// holds, and helpers that hand the agent messages as its servers would.

#include "service/actions/answer_call.h"
#include "service/actions/call_control.h"
#include "service/actions/conference.h"
#include "service/actions/dial_agent.h"
#include "service/actions/join_conference.h"
#include "service/actions/monitor_start.h"
#include "service/actions/dial_pstn.h"
#include "service/actions/transfer_to_me.h"
#include "service/foundation/ini_file.h"
#include "service/media/audio_stream.h"
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/control_link_args.h"
#include "service/protocol/control_link_ids.h"
#include "service/session/session_peers.h"
#include "tools/platform_sim/sim_messages.h"

#include <arpa/inet.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace actions_test {

using namespace quorvex;

// A stream that records what the action asks of it.
class recording_stream : public audio_stream {
public:
    static constexpr uint16_t kLocalPort = 40000;
    static constexpr uint16_t kRecPort = 40002;

    explicit recording_stream(const stream_param& p) : audio_stream(p) {}
    int initVoiceEngine() override { return 0; }
    void start_play_agentid(const std::string& name) override { prompts.push_back(name); }
    void stop_play_agentid() override {}
    int open_stream(int m, uint32_t ip, uint16_t port) override
    {
        opened_modes.push_back(m);
        opened_to.emplace_back(ip, port);
        mode = m;
        return 0;
    }
    void modify_stream(int m) override { modified_modes.push_back(m); }
    void close_stream() override {}
    void open_rec_stream(uint32_t, uint16_t) override {}
    void close_rec_stream(uint32_t, uint16_t) override {}
    void open_monit_stream(uint32_t ip, uint16_t port) override { monitors.emplace_back(ip, port); }
    void close_monit_stream(uint32_t ip, uint16_t port) override { closed_monitors.emplace_back(ip, port); }
    void send_data(const char* data, int length) override { sent.emplace_back(data, static_cast<size_t>(length)); }
    uint16_t get_local_port() override { return htons(kLocalPort); }  // network order, as a real stream's
    uint16_t get_rec_local_port() override { return htons(kRecPort); }
    bool is_media_flowing() override { return flowing; }

    std::vector<int> opened_modes;
    std::vector<int> modified_modes;
    std::vector<std::pair<uint32_t, uint16_t>> monitors;
    std::vector<std::pair<uint32_t, uint16_t>> closed_monitors;
    std::vector<std::pair<uint32_t, uint16_t>> opened_to;
    std::vector<std::string> sent;
    std::vector<std::string> prompts;  // the agent-id prompts played
    bool flowing = false;
};

// The real call actions, with each answer action's probes, clock and streams taken over.
class test_calls : public call_control {
public:
    std::shared_ptr<action> make_answer_call(agent& owner,
                                             std::shared_ptr<SIPCCMsg_ACD_CallDelivered> delivered) override
    {
        auto made = std::static_pointer_cast<answer_call>(call_control::make_answer_call(owner, delivered));
        made->probes = probes;
        made->ticks = [this] { return now_ms; };
        made->created_tick = made->last_cancel_tick = now_ms;
        made->make_stream = stream_maker();
        answering = made;
        return made;
    }

    // The outside dial, with the same probes and streams, and a dial check that answers check_code
    // at once (empty: the check service failed).
    std::shared_ptr<action> make_dial_pstn(agent& owner, const std::string& number) override
    {
        const std::shared_ptr<action> any_dial = call_control::make_dial_pstn(owner, number);
        auto made = std::dynamic_pointer_cast<dial_pstn>(any_dial);
        if (!made) return any_dial;  // through the bound phone: no media to take over
        made->probes = probes;
        made->make_stream = stream_maker();
        made->run_check = [this](const std::string& url, dial_pstn::check_done done) {
            check_urls.push_back(url);
            done(check_code);
        };
        dialling = made;
        return made;
    }

    // The agent dial, with the same streams.
    std::shared_ptr<action> make_dial_agent(agent& owner, int32_t kind, const std::string& target) override
    {
        auto made = std::static_pointer_cast<dial_agent>(call_control::make_dial_agent(owner, kind, target));
        made->make_stream = stream_maker();
        made->probes = probes;
        dialling_agent = made;
        return made;
    }

    // The conference, with the same probes and streams.
    std::shared_ptr<action> make_conference(agent& owner, uint32_t gateway_wan_ip, uint32_t gateway_lan_ip) override
    {
        auto made =
            std::static_pointer_cast<conference>(call_control::make_conference(owner, gateway_wan_ip, gateway_lan_ip));
        made->probes = probes;
        made->make_stream = stream_maker();
        conferring = made;
        return made;
    }

    std::shared_ptr<action> make_join_conference(agent& owner,
                                                 std::shared_ptr<SIPCCMsg_ACD_ConferenceStart> announcement) override
    {
        auto made = std::static_pointer_cast<join_conference>(call_control::make_join_conference(owner, announcement));
        made->probes = probes;
        made->make_stream = stream_maker();
        return made;
    }

    // The take-over of a transferred call, with the same probes and streams.
    std::shared_ptr<action> make_transfer_to_me(agent& owner, std::shared_ptr<SIPCCMsg_ACD_PrepareTransfer> prepare,
                                                std::shared_ptr<SIPCCMsg_ACD_TransferCall> transfer) override
    {
        auto made = std::static_pointer_cast<transfer_to_me>(call_control::make_transfer_to_me(owner, prepare, transfer));
        made->probes = probes;
        made->make_stream = stream_maker();
        taking_over = made;
        return made;
    }
    // The supervisor's listen-in, with the same streams.
    std::shared_ptr<action> make_monitor_start(agent& owner, const std::string& target) override
    {
        auto made = std::static_pointer_cast<monitor_start>(call_control::make_monitor_start(owner, target));
        made->make_stream = stream_maker();
        return made;
    }
    std::shared_ptr<audio_stream> make_barge_in_stream(bool rtp, const std::string& codec) override
    {
        stream_param p;
        p.rtp = rtp;
        p.cod = find_codec_descriptor(codec);
        return made_stream(p, stream_init);
    }
    // Recorded streams that open with the result stream_init had when the action was made.
    std::function<std::shared_ptr<audio_stream>(const stream_param&)> stream_maker()
    {
        const int32_t init = stream_init;
        return [this, init](const stream_param& p) { return made_stream(p, init); };
    }
    std::shared_ptr<recording_stream> made_stream(const stream_param& p, int32_t init)
    {
        auto s = std::make_shared<recording_stream>(p);
        s->init_result = init;
        streams.push_back(s);
        return s;
    }

    std::shared_ptr<gw_hb_checker> probes = gw_hb_checker::create({std::chrono::milliseconds(1), 2, 1});
    std::string check_code = "1";
    std::vector<std::string> check_urls;
    std::weak_ptr<dial_pstn> dialling;
    uint32_t now_ms = 1000;
    int32_t stream_init = kInitOk;
    std::vector<std::shared_ptr<recording_stream>> streams;
    std::weak_ptr<answer_call> answering;
    std::weak_ptr<conference> conferring;
    std::weak_ptr<transfer_to_me> taking_over;
    std::weak_ptr<dial_agent> dialling_agent;
};

struct call_fixture : session_test::agent_fixture {
    session_test::server_peer ustate;
    session_test::server_peer text_chat;
    std::shared_ptr<test_calls> calls = std::make_shared<test_calls>();

    call_fixture()
    {
        conf& c = *agent->configuration;
        c.agentAccount = "agent1";
        c.loginSucc.uStateServerIP = ustate.ip();
        c.serverPorts[conf::kUserStatePort] = ustate.port();
        c.loginSucc.textChatServerIP = text_chat.ip();
        c.serverPorts[13] = text_chat.port();
        c.loginSucc.remindProcessTime = 0;
        agent->calls = calls;
        agent->agent_state = 1;
        link_frame_writer init(Class_FuncCall, dispidInitialize, "Initialize");
        init.put_text("1234567");
        agent->dispatch(nullptr, Class_FuncCall, dispidInitialize, init.data(), init.size(), htonl(INADDR_LOOPBACK),
                        agent->control_port);
    }

    std::string all_events() const
    {
        std::string text;
        for (const std::string& e : events()) text += e + "\n";
        return text;
    }

    // A message as the ACD (or the given sender) sends it.
    bool from(const SIPCCMessage& m, uint32_t ip, uint16_t port)
    {
        const std::string bytes = session_test::encoded(m);
        return agent->dispatch(agent->transport, m.msgClass, m.msgType, bytes.data(),
                               static_cast<int32_t>(bytes.size()), ip, port);
    }
    bool from_acd(const SIPCCMessage& m) { return from(m, acd.ip(), acd.port()); }
    // The message in the shortest form its class decodes (no optional tail), as a platform that
    // fills nothing optional sends it.
    bool shortest_from(const SIPCCMessage& m, uint32_t ip, uint16_t port)
    {
        const std::string bytes = platform_sim::shortest_form(m);
        return agent->dispatch(agent->transport, m.msgClass, m.msgType, bytes.data(),
                               static_cast<int32_t>(bytes.size()), ip, port);
    }
    bool from_ustate(const SIPCCMessage& m) { return from(m, ustate.ip(), ustate.port()); }

    bool control_call(int32_t dispid)
    {
        link_frame_writer w(Class_FuncCall, dispid, "call");
        return agent->dispatch(nullptr, Class_FuncCall, dispid, w.data(), w.size(), htonl(INADDR_LOOPBACK),
                               agent->control_port);
    }

    bool state_reply(int32_t state)
    {
        SIPCCMsg_ACD_AgentQueryStateConf reply;
        reply.agentState = state;
        return from_acd(reply);
    }

    // Moves the test clock until the gateway probe has its answer and the call rings.
    void ring()
    {
        for (int i = 0; i < 200 && agent->agent_state != 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            timers.advance(0);  // the probe's end comes back through a 0 ms timer
        }
    }
};

// A gateway call of the customer "13800001111" through a gateway at 127.0.9.1.
inline SIPCCMsg_ACD_CallDelivered gateway_call()
{
    SIPCCMsg_ACD_CallDelivered d;
    d.callID = "call-1";
    d.callerName = "13800001111";
    d.callerType = 2;
    d.uuiData = "13800001111%^#4001:800%^#priv%^#0";
    d.audioIP = inet_addr("127.0.9.1");
    d.audioPort = htons(30000);
    d.lanIP = inet_addr("127.0.9.2");
    d.userLineNo = "line7";
    d.userLineIP = inet_addr("127.0.9.1");
    d.userLinePort = htons(30002);
    d.SkillGroupID = "g1";
    d.SkillGroupName = "sales";
    d.mediaInfo.Add("p", "udp/rtp");
    d.mediaInfo.Add("c", "G711");
    d.audioRtpPort = htons(30004);
    return d;
}

// A call from the peer agent "agent2" whose LAN address is 127.0.9.5.
inline SIPCCMsg_ACD_CallDelivered agent_call()
{
    SIPCCMsg_ACD_CallDelivered d;
    d.callID = "call-2";
    d.callerName = "agent2";
    d.callerType = 1;
    d.uuiData = "agent2%^#agent1%^#%^#0";
    d.lanIP = inet_addr("127.0.9.5");
    d.mediaInfo.Add("p", "udp/rtp");
    d.mediaInfo.Add("c", "G711");
    return d;
}

// What reached a server, as (class, type) pairs.
inline std::vector<std::pair<int32_t, int32_t>> kinds(const std::vector<transport_test::received>& items)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& r : items) out.emplace_back(r.msg_class, r.msg_type);
    return out;
}

template <class M>
M decode(const transport_test::received& r)
{
    M m;
    CIPCCMsgExchanger().Deserialize(r.bytes.data(), static_cast<int32_t>(r.bytes.size()), m);
    return m;
}

}  // namespace actions_test
