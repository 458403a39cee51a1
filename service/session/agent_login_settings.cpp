/*
 * Prepares and clears the data of a login and follows the TCP connection that goes with it. Each
 * connection attempt gets a number and a handler carrying it; results are posted to the service
 * loop, where those of earlier attempts are dropped. The current attempt's result may start the
 * login action or end the service. A platform request to make a call is passed on to the desktop
 * as an event.
 */
#include "service/foundation/Logging.h"
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/dialling_messages.h"
#include "service/session/agent.h"
#include "service/session/decode_message.h"
#include "service/session/agent_states.h"
#include "service/session/iface.h"
#include "service/session/ipccmsg_loop.h"
#include "service/session/login_info.h"
#include "service/session/server_ports.h"

namespace quorvex {

namespace {

constexpr int16_t kServiceQuits = 30;
constexpr int16_t kCallViaDesktop = 54;

}  // namespace

bool agent::select_login_server()
{
    quorvex::select_login_server(*login_info, read_login_hosts(), resolve_login_host);
    return true;
}

std::string agent::dump_login_info() const { return login_info->dump(); }

void agent::reset_login_state()
{
    // Comes first, so the desktop learns of the logout while the old login data and configuration
    // are still in place.
    set_agent_state(NoLogin);
    clear_current_action();
    reset_call();
    held_call.reset();
    login_info->clear();
    // The SIP phone's address and port come from the settings at start, not from a login.
    auto fresh = std::make_unique<conf>();
    fresh->sipPhoneIp = configuration->sipPhoneIp;
    fresh->sipPhonePort = configuration->sipPhonePort;
    // Everything but the two phone settings returns to its default. The whole object is replaced,
    // so a reference into the old configuration must not be held across this call.
    configuration = std::move(fresh);
}

std::function<void(int)> agent::tcp_state_handler()
{
    // Raises the attempt number and resets the other report fields to their defaults. If the
    // number goes from 4 to 5, a late result from handler 4 no longer matches and is ignored.
    tcp_reports = tcp_proxy_reports{tcp_reports.attempt + 1};
    const uint64_t attempt = tcp_reports.attempt;
    std::weak_ptr<agent> weak_self = weak_from_this();
    ipccmsg_loop* service_loop = loop;
    // The handler captures the loop and a weak pointer instead of the agent itself, so a late
    // result does not prolong the agent's life, and the agent's state is touched only in the
    // loop's task.
    return [service_loop, weak_self, attempt](int result) {
        service_loop->run_in_loop([weak_self, attempt, result] {
            if (const std::shared_ptr<agent> self = weak_self.lock()) self->on_tcp_state(attempt, result);
        });
    };
}

void agent::on_tcp_state(uint64_t attempt, int32_t result)
{
    LOG_INFO << (result == 0 ? "TCP已连接" : "TCP已断开,使用udp连接");
    if (attempt != tcp_reports.attempt) return;  // an earlier attempt's connection is gone already

    switch (on_tcp_report(tcp_reports, result, agent_state != NoLogin, get_current_action() != nullptr)) {
    case tcp_state_step::quit:
        notify_event_user_login_info(kServiceQuits, std::string());
        raise_error();
    case tcp_state_step::start_login:
        start_login_action();
        break;
    case tcp_state_step::none:
        break;
    }
}

QUORVEX_HANDLER(agent::on_MakeCallViaClient)
{
    if (!is_from_configured_server(*configuration, ip, port)) {
        LOG_WARN << "call request not from a platform server dropped";
        return true;
    }
    SIPCCMsg_MakeCallViaClient request;
    if (!decode_or_drop(data, length, request)) return true;
    // No call is placed here: the number goes to the desktop as the text of the event.
    notify_event_user_login_info(kCallViaDesktop, request.calledDevice);
    return true;
}

}  // namespace quorvex
