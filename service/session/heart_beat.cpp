// The agent's heart beats: the watched one to the ACD and the announcing one to the switch-over
// service's heart-beat servers.

#include "service/session/heart_beat.h"

#include "service/foundation/Logging.h"
#include "service/foundation/net_helpers.h"
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/heartbeat_messages.h"
#include "service/protocol/message_dump.h"
#include "service/protocol/switchover_messages.h"
#include "service/session/agent.h"
#include "service/session/decode_message.h"
#include "service/session/iface.h"
#include "service/session/login_info.h"
#include "service/protocol/control_link_ids.h"
#include "service/session/login_failures.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"
#include "service/session/session_timers.h"
#include "service/session/skill_groups.h"

namespace quorvex {

namespace {

// With beats every 10 s, silence from the start is noticed at the tick 40 s in: at 30 s the gap is
// still within 35 s, at 40 s it is over.
constexpr int32_t kAcdHeartBeatTimeoutMs = 35000;
constexpr int kHeartBeatSends = 1;  // a lost beat is simply missed
constexpr int32_t kHeartBeatServiceType = 200;
constexpr int32_t kAcdLostError = 3000;
constexpr int16_t kServiceQuits = 30;
constexpr int32_t kNoService = -1;

// A type of -1 marks an empty service slot, whose id is then reported as 0 whatever it holds: id 7
// with type -1 gives 0, with type 2 it gives 7.
int32_t service_id_if_set(int32_t id, int32_t type) { return type != kNoService ? id : 0; }

}  // namespace

// Replacing the pointer destroys an earlier tracer, and its destructor cancels the timer it had
// waiting, so a second start does not leave two watches running.
void agent::start_acd_heart_beat()
{
    LOG_DEBUG << "start acd heart beat timer";
    std::weak_ptr<agent> weak_self = weak_from_this();
    const std::lock_guard<std::mutex> lock(heart_beat_mutex);
    // The agent owns the tracer, so the callbacks hold the agent weakly; a strong pointer would
    // form a cycle and keep both alive. Once the agent is gone, a beat or a loss does nothing and
    // the clock falls back to system_ticks().
    acd_heart_beat = std::make_shared<heart_beat_tracer>(
        kAcdHeartBeatTimeoutMs,
        [weak_self] {
            if (const std::shared_ptr<agent> self = weak_self.lock()) self->send_heart_beat_to_acd();
        },
        [weak_self] {
            if (const std::shared_ptr<agent> self = weak_self.lock()) self->on_acd_heart_beat_lost();
        },
        [weak_self] {
            const std::shared_ptr<agent> self = weak_self.lock();
            return self ? self->now() : system_ticks();
        });
    // run() sends the first beat on this thread with heart_beat_mutex still held, so
    // send_heart_beat_to_acd must not take that mutex itself.
    acd_heart_beat->run();
}

// Dropping the pointer is the whole stop. A tick in progress holds its own reference, so the
// tracer may live until that tick ends, and its destructor then cancels the timer the tick has
// just armed.
void agent::stop_acd_heart_beat()
{
    LOG_DEBUG << "stop acd heart beat timer";
    const std::lock_guard<std::mutex> lock(heart_beat_mutex);
    acd_heart_beat.reset();
}

void agent::send_heart_beat_to_acd()
{
    LOG_DEBUG << "----------send_heart_beat_to_acd";
    auto beat = std::make_shared<SIPCCMsg_HeartBeat>();
    beat->theSender = login_info->account;
    // The address is read from the configuration for each beat, so a changed ACD server is used
    // from the next beat on without restarting the timer.
    const server_endpoint acd = acd_server(*configuration);
    send_direct(transport, beat, acd.ip, acd.port, kHeartBeatSends);
}

QUORVEX_HANDLER(agent::on_acd_heart_beat_response)
{
    LOG_DEBUG << "----------on_acd_heart_beat_response";
    // An answer from anyone else would keep the loss rule quiet while the ACD is gone.
    if (!is_from(acd_server(*configuration), ip, port)) {
        LOG_WARN << "heart beat answer not from the ACD dropped, ip: " << ip_to_string(ip);
        return true;
    }
    const std::lock_guard<std::mutex> lock(heart_beat_mutex);
    // An answer that arrives after the stop finds no tracer and is passed over; it still counts as
    // handled.
    if (acd_heart_beat) acd_heart_beat->answered();
    return true;
}

// Reached from the tracer's tick once the time-out has passed. The logout and both notifications
// come first because raise_error does not return, so nothing placed after it would run.
void agent::on_acd_heart_beat_lost()
{
    LOG_WARN << "acd heart beat lost";
    action_logout(nullptr, Class_FuncCall, dispidActionLogout, nullptr, 0, 0, 0);
    notify_event_pre_out_dial_end(format_error_code(kAcdLostError));
    notify_event_user_login_info(kServiceQuits, std::string());
    raise_error();
}

void agent::send_one_key_switch_get_heart_beat()
{
    const conf& c = *configuration;
    // The request goes out only when the login configuration switches these beats on with the
    // value 1 and at least one register server is known; the emptiness test also guards the
    // indexing below.
    if (c.notifyAgentLoginConf.HaveHBtoHBServer != 1 || c.registerServers.empty()) return;
    auto request = std::make_shared<SIPCCMsg_OneKeySwitch_GetHeartBeat>();
    request->ServiceType = kHeartBeatServiceType;
    const conf::register_server& server = c.registerServers[static_cast<size_t>(c.registerServerIndex)];
    send_direct(transport, request, server.ip, server.port, kHeartBeatSends);
}

QUORVEX_HANDLER(agent::on_OneKeySwitch_GetHeartBeatConf)
{
    if (!from_register_server(ip, port)) {
        LOG_WARN << "heart-beat servers not from the register server dropped";
        return true;
    }
    // The reply is decoded straight into the configuration, where each beat looks up its targets.
    // A later reply therefore redirects a running chain from its next beat, even though the timer
    // is left alone.
    if (!decode_into(data, length, configuration->heartBeatConf)) return true;
    SIPCCMsg_OneKeySwitch_GetHeartBeatConf& reply = configuration->heartBeatConf;
    // A server counts only with both address and port set, and one complete server, main or
    // backup, is enough to begin.
    const bool main_set = reply.HeartBeatServerIP != 0 && reply.HeartBeatServerPort != 0;
    const bool backup_set = reply.HeartBeatServerBackupIP != 0 && reply.HeartBeatServerBackupPort != 0;
    if (!main_set && !backup_set) return true;
    // A chain already beating keeps its timer; a second one would double the beats.
    if (one_key_switch_heart_beat && one_key_switch_timer != 0) return true;
    // The flag must be up before the call, since the chain returns at once while it is down.
    one_key_switch_heart_beat = true;
    one_key_switch_client_heart_beat();
    return true;
}

// One link of the chain: send, then arm the timer that leads back here after 10 s. The flag is
// tested on each pass, so a tick that arrives while it is down neither sends nor arms another.
void agent::one_key_switch_client_heart_beat()
{
    if (!one_key_switch_heart_beat) return;
    send_one_key_switch_client_heart_beat();
    std::weak_ptr<agent> self = weak_from_this();
    one_key_switch_timer = session_timers().add(heart_beat_tracer::kBeatIntervalMs,
                                                [self] { on_one_key_switch_client_heart_beat_timer(self); });
}

void agent::on_one_key_switch_client_heart_beat_timer(const std::weak_ptr<agent>& weak_self)
{
    const std::shared_ptr<agent> self = weak_self.lock();
    if (!self) return;
    // This timer has fired, so its id is spent. Zero tells stop_onekeyswitch_heart_beat that there
    // is nothing to cancel until the next link stores a new id.
    self->one_key_switch_timer = 0;
    self->one_key_switch_client_heart_beat();
}

// Builds one beat from the login result and the service configuration and sends the same object to
// the main server, the backup, or both. A half-filled address is skipped, so with neither complete
// the beat goes nowhere while the chain keeps ticking.
void agent::send_one_key_switch_client_heart_beat()
{
    const conf& c = *configuration;
    const SIPCCMsg_OneKeySwitch_GetServiceConf& services = c.getServiceConf;
    auto beat = std::make_shared<SIPCCMsg_OneKeySwitch_ClientHeartBeat>();
    beat->agentAccount = c.loginSucc.agentName_Return;
    beat->managerID = c.loginSucc.managerID;
    beat->acdServerId = c.loginSucc.MuiltACDServerID;
    beat->service1Id = service_id_if_set(services.Service1ID, services.Service1Type);
    beat->service2Id = service_id_if_set(services.Service2ID, services.Service2Type);
    beat->service3Id = service_id_if_set(services.Service3ID, services.Service3Type);
    beat->departmentName = first_skill_group_name(c);
    const SIPCCMsg_OneKeySwitch_GetHeartBeatConf& servers = c.heartBeatConf;
    if (servers.HeartBeatServerIP != 0 && servers.HeartBeatServerPort != 0)
        send_direct(transport, beat, servers.HeartBeatServerIP, servers.HeartBeatServerPort, kHeartBeatSends);
    if (servers.HeartBeatServerBackupIP != 0 && servers.HeartBeatServerBackupPort != 0)
        send_direct(transport, beat, servers.HeartBeatServerBackupIP, servers.HeartBeatServerBackupPort,
                    kHeartBeatSends);
}

QUORVEX_HANDLER(agent::on_OneKeySwitch_ClientHeartBeatConf)
{
    SIPCCMsg_OneKeySwitch_ClientHeartBeatConf answer;
    // Nothing here acts on the answer; a malformed one is only logged.
    decode_or_drop(data, length, answer);
    return true;
}

// The timer's id is kept so that a quick logout and login never leaves two chains beating.
void agent::stop_onekeyswitch_heart_beat()
{
    LOG_DEBUG << "stop onekeyswitch heart beat timer";
    one_key_switch_heart_beat = false;
    if (one_key_switch_timer != 0) session_timers().cancel(one_key_switch_timer);
    one_key_switch_timer = 0;
}

}  // namespace quorvex
