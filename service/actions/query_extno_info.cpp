/*
 * Resolves an extension in up to three request-and-reply steps, with waiting_ naming the reply
 * that may be taken. An agent in Waiting or Parking without a bound phone first asks the ACD for
 * ForeProcess; otherwise the look-up at the data center goes out at once. When the look-up names
 * an agent, the ACD is asked whether that agent is logged in. The replies are kept in
 * ext_info_conf and login_conf, and target() works from these two alone, so it is to be read after
 * the action has finished.
 */
#include "service/actions/query_extno_info.h"

#include "service/foundation/Logging.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/msg_numbers.h"
#include "service/session/agent.h"
#include "service/session/agent_states.h"
#include "service/session/call_kinds.h"
#include "service/session/decode_message.h"
#include "service/session/login_failures.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"

#include <utility>

namespace quorvex {
namespace {

constexpr int32_t kTimeoutMs = 32000;
constexpr int32_t kStateQueryFailed = 3002;
constexpr int32_t kNoAgentBehindExtension = 2300;
constexpr int32_t kAgentLoginType = 0;
constexpr int32_t kInvokeTypeAgentDial = 0;
constexpr char kRealNumberSeparator = ';';

}  // namespace

query_extno_info::query_extno_info(action_user* user, agent* owner, std::string name,
                                   std::shared_ptr<transport_client> transport, const std::string& text)
    : checked_action(user, owner, std::move(name), std::move(transport)),
      ext_no(text.empty() ? text : text.substr(0, text.size() - 1))
{
}

const message_map* query_extno_info::get_message_map() const
{
    static const message_map_row rows[] = {
        map_row(Class_PhoneSearch, Type_PhoneSearch_ExtNoInfoConf, &query_extno_info::on_ext_no_info_conf),
        map_row(Class_ACD, Type_ACD_IsAgentLoginConf, &query_extno_info::on_is_agent_login_conf),
        map_row(Class_ACD, Type_ACD_AgentQueryStateConf, &query_extno_info::on_query_state_conf),
        map_end(),
    };
    static const message_map map = {&ipccmsg_target::root_map, rows};
    return &map;
}

// Each reply only in its step (the sender is checked before): the look-up goes out without an
// invokeID, so its reply is the data center's while the look-up waits; an agent's login reply only
// about the agent asked for.
bool query_extno_info::awaited(int32_t, int32_t msg_type, const char* data, int32_t length) const
{
    switch (msg_type) {
    case Type_PhoneSearch_ExtNoInfoConf:
        return waiting_ == wait::ext_info;
    case Type_ACD_IsAgentLoginConf: {
        if (waiting_ != wait::agent_login) return false;
        SIPCCMsg_ACD_IsAgentLoginConf reply;
        // Decoded here only to compare the agent. The handler fills login_conf later, so a reply
        // about another agent leaves it untouched.
        return decode_or_drop(data, length, reply) && reply.agentID == ext_info_conf.agentId;
    }
    default:
        return waiting_ == wait::state;
    }
}

void query_extno_info::start()
{
    set_timeout(kTimeoutMs);
    const int32_t state = owner()->agent_state;
    if ((state == Waiting || state == Parking) && configuration->loginType != kLoginTypeBoundPhone) {
        // The step is set before the request goes out, so that the reply finds awaited() ready for
        // it.
        waiting_ = wait::state;
        const server_endpoint acd = acd_server(*configuration);
        send_agent_query_state(acd.ip, acd.port, get_transaction(), configuration->agentAccount, ForeProcess, 0, 0,
                               -1, "");
        return;
    }
    send_ext_query();
}

void query_extno_info::send_ext_query()
{
    waiting_ = wait::ext_info;
    const server_endpoint data_center = data_center_server(*configuration);
    send_ext_no_info(data_center.ip, data_center.port, get_transaction(), "", "", ext_no,
                     configuration->corpName, "");
}

QUORVEX_HANDLER(query_extno_info::on_query_state_conf)
{
    const auto reply = decoded<SIPCCMsg_ACD_AgentQueryStateConf>(data, length);
    // An unreadable reply leaves the step as it is; a later good one or the timeout ends the wait.
    if (!reply) return true;
    agent& a = *owner();
    // The success flag alone decides whether the look-up follows; the state taken over is
    // whichever one the ACD reports.
    if (reply->bQuerySucess) {
        a.set_agent_state(static_cast<uint32_t>(reply->agentState));
        send_ext_query();
        return true;
    }
    waiting_ = wait::nothing;
    a.notify_system_msg("<LC>STRING_GET_STATE_FAIL</LC>");
    a.notify_event_pre_out_dial_end(format_error_code(kStateQueryFailed));
    failed();
    return true;
}

QUORVEX_HANDLER(query_extno_info::on_ext_no_info_conf)
{
    if (!decode_into(data, length, ext_info_conf)) return true;
    // No agent behind the extension still counts as finished, not failed: the look-up was
    // answered, and target() can offer the first real number from it.
    if (ext_info_conf.agentId.empty()) {
        waiting_ = wait::nothing;
        owner()->notify_event_pre_out_dial_end(format_error_code(kNoAgentBehindExtension));
        finished();
        return true;
    }
    // From here on awaited() compares login replies with ext_info_conf.agentId, so that record has
    // to be filled before this step begins.
    waiting_ = wait::agent_login;
    const server_endpoint acd = acd_server(*configuration);
    send_is_agent_login(acd.ip, acd.port, get_transaction(), ext_info_conf.agentId, kInvokeTypeAgentDial, "", "", "");
    return true;
}

QUORVEX_HANDLER(query_extno_info::on_is_agent_login_conf)
{
    if (!decode_into(data, length, login_conf)) return true;
    waiting_ = wait::nothing;
    finished();
    return true;
}

bool query_extno_info::on_request_timeout(const std::shared_ptr<ext_ipcc_message>& request,
                                          const std::shared_ptr<ext_timer>&)
{
    owner()->on_key_server_request_timeout(request);
    end_if_request_timed_out(request);
    return false;
}

extension_target query_extno_info::target() const
{
    // With agent 1001 logged in, Waiting and of login type 0, the result is {"1001", ""}. If one
    // of the three does not hold, for instance because the agent is Talking, the real numbers
    // decide.
    if (login_conf.bIsAgentLogin && login_conf.agentState == Waiting && login_conf.loginType == kAgentLoginType)
        return {login_conf.agentID, std::string()};
    const std::string& numbers = ext_info_conf.realNoList;
    // A list "5551;5552" gives "5551". Without a separator find() returns npos and substr() takes
    // the whole list; an empty list gives an empty number.
    return {std::string(), numbers.substr(0, numbers.find(kRealNumberSeparator))};
}

}  // namespace quorvex
