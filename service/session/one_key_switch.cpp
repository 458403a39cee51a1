// The switch-over service's pushes to a logged-in agent, and the key-server time-out policy that
// asks it for fresh addresses.

#include "service/foundation/Logging.h"
#include "service/foundation/file_version.h"
#include "service/foundation/folders.h"
#include "service/foundation/ini_file.h"
#include "service/foundation/net_helpers.h"
#include "service/protocol/control_link_ids.h"
#include "service/protocol/msg_numbers.h"
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/acd_signin_messages.h"
#include "service/protocol/login_messages.h"
#include "service/protocol/message_dump.h"
#include "service/protocol/switchover_messages.h"
#include "service/session/agent.h"
#include "service/session/decode_message.h"
#include "service/session/login_info.h"
#include "service/session/one_key_switch.h"
#include "service/session/one_key_switch_request.h"
#include "service/session/server_ports.h"
#include "platform/file_streams.h"

#include <cstdlib>

namespace quorvex {

namespace {

constexpr int16_t kNoticeText = 106;
constexpr int16_t kNoticeRelogin = 52;
// Marks desire_agent_state as still to be filled in; action_logout puts the agent's state at that
// moment in its place.
constexpr int32_t kRememberState = -2;
const char* const kHostsSection = "System";
const char* const kHostsKey = "HostsFile";
const char* const kDefaultHostsFile = "/etc/hosts";
const char* const kServiceProgram = "/Quorvex";

std::string hosts_file_path()
{
    ini_file ini;
    const std::string path = ini.get_string(kHostsSection, kHostsKey);
    return path.empty() ? kDefaultHostsFile : path;
}

}  // namespace

// Text of blanks only gives an empty string. For two spaces, "ab" and one space, first is 2 and
// the last non-blank is 3, so 3 - 2 + 1 = 2 characters are kept.
static std::string trim_blanks(const std::string& text)
{
    const char* const blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Looks for the names as plain text anywhere in a line, so the column does not matter. Lines that
// start with # or ; are skipped, and a file that yields no lines gives false.
bool hosts_file_names_platform(const std::string& path, const std::vector<std::string>& host_names)
{
    platform::input_file file(path);
    std::string line;
    while (std::getline(file, line)) {
        line = trim_blanks(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        // An empty name must be skipped, because find reports a match for it in every line.
        for (const std::string& name : host_names)
            if (!name.empty() && line.find(name) != std::string::npos) return true;
    }
    return false;
}

// Address and port must both match one entry. While the list is empty no sender matches, so the
// handlers below drop whatever arrives.
bool agent::from_register_server(uint32_t ip, uint16_t port) const
{
    for (const conf::register_server& server : configuration->registerServers)
        if (server.ip == ip && server.port == port) return true;
    return false;
}

// Checks the sender, decodes, acts on the type and then answers. Dropped notices get no answer,
// but a decoded notice of unknown type does.
QUORVEX_HANDLER(agent::OnOnekeySwitchMsgNotify)
{
    if (!from_register_server(ip, port)) {
        LOG_WARN << "switch-over notice not from a register server dropped";
        return true;
    }
    SIPCCMsg_OneKeySwitch_NotifyMsg notice;
    if (!decode_or_drop(data, length, notice)) return true;
    // Text that is not a number gives 0, which ends in the default case.
    const int type = std::atoi(notice.msgType.c_str());
    LOG_INFO << "OnOnekeySwitchMsgNotify,type" << type << " ,msgContent =" << notice.msgContent;
    const conf& c = *configuration;
    switch (type) {
    case 1:
        notify_event_user_login_info(kNoticeText, notice.msgContent);
        break;
    case 2: {
        const login_hosts hosts = read_login_hosts();
        const bool hosts_set = hosts_file_names_platform(hosts_file_path(), {hosts.first, hosts.second});
        LOG_INFO << "OnOnekeySwitchMsgNotify,type" << type << " ,isSetHostFile=" << (hosts_set ? 1 : 0);
        auto info = std::make_shared<SIPCCMsg_Client_RunTimeInfo>();
        // Ties the report to the notice that asked for it, since the report goes to the area-code
        // server and not back to the sender.
        info->requestInvokeID = notice.invokeID;
        info->agentName = c.loginSucc.agentName_Return;
        info->managerID = c.loginSucc.managerID;
        info->isSpecifiedHosts = hosts_set ? 1 : 0;
        info->isSpecifiedLogin = ini_file().get_bool("LoginSettings", "UseUserDefinedServer") ? 1 : 0;
        info->version = get_file_version(get_program_folder() + kServiceProgram);
        const server_endpoint area = area_code_server(c);
        send_direct(transport, info, area.ip, area.port);
        LOG_INFO << "SIPCCMsg_Client_RunTimeInfo,invokeID=" << info->invokeID
                 << ",requestInvokeID=" << info->requestInvokeID << ",agentName=" << info->agentName
                 << ",managerID=" << info->managerID << ",isSpecifiedHosts=" << int(info->isSpecifiedHosts)
                 << ",isSpecifiedLogin=" << int(info->isSpecifiedLogin)
                 << ",\t\t  \t\t  \t\t  \t\t  version=" << info->version;
        break;
    }
    case 3: {
        // Sends the request type that the login uses for its trunk settings, here with an empty
        // callerNo and outside a login action.
        auto refresh = std::make_shared<SIPCCMsg_Client_NotifyAgentLogin2>();
        refresh->managerID = c.loginSucc.managerID;
        refresh->agentName = c.loginSucc.agentName_Return;
        refresh->requestJson = "{\"callerNo\":\"\"}";
        const server_endpoint login = login_server(c);
        send_direct(transport, refresh, login.ip, login.port);
        break;
    }
    // Nobody is logged out here: the desktop is told, and the mark makes the next logout record
    // the state it started from.
    case 4:
        notify_event_user_login_info(kNoticeRelogin, std::string());
        LOG_INFO << "指示GUI一回到等待状态就重新登录刷新消息";
        desire_agent_state = kRememberState;
        break;
    default:
        LOG_INFO << "OnOnekeySwitchMsgNotify, msgType unknown";
        break;
    }
    auto answer = std::make_shared<SIPCCMsg_OneKeySwitch_NotifyMsgConf>();
    // The answer carries the notice's own invoke id and goes to the address the notice came from,
    // which the check at the top has matched to a register server.
    answer->invokeID = notice.invokeID;
    send_direct(transport, answer, ip, port);
    return true;
}

// A switch-over only logs the agent out; the desktop decides what comes next.
QUORVEX_HANDLER(agent::on_switch_service)
{
    if (!from_register_server(ip, port)) {
        LOG_WARN << "switch-over order not from a register server dropped";
        return true;
    }
    SIPCCMsg_OneKeySwitch_SwitchService order;
    if (!decode_and_trace(data, length, order)) return true;
    LOG_INFO << "switch_service exit!";
    // Called directly as if the desktop had asked. The null transport and empty data do no harm,
    // because action_logout works from the agent's own members.
    action_logout(nullptr, Class_FuncCall, dispidActionLogout, nullptr, 0, 0, 0);
    return true;
}

QUORVEX_HANDLER(agent::on_OneKeySwitch_GetServiceConf)
{
    if (!from_register_server(ip, port)) {
        LOG_WARN << "server addresses not from a register server dropped";
        return true;
    }
    // The reply is written into the shared configuration, from which later time-outs take their
    // server addresses; hence the sender check above.
    parse_one_key_switch_service_list(data, length, *configuration);
    return true;
}

// Does two things for a timed-out request: it points the request at the address now on record, and
// it asks the register server for a newer one. The answer is not awaited; it arrives in
// on_OneKeySwitch_GetServiceConf and can serve a later time-out.
void agent::on_key_server_request_timeout(const std::shared_ptr<ext_ipcc_message>& request)
{
    conf& c = *configuration;
    // Without a register server there is nobody to ask, and the request keeps its address.
    if (c.registerServers.empty() || !request) return;
    int32_t kind = request_server_kind(request->request_class, request->request_type);
    // Requests to the user-state and area-code servers can be classed as ACD requests by their
    // type, so the target address tells them apart. One that matches neither is left alone.
    if (kind == EST_ACDServer) {
        const server_endpoint user_state = user_state_server(c);
        const server_endpoint area = area_code_server(c);
        if (request->ip == user_state.ip && request->port == user_state.port) {
            kind = EST_UStateServer;
        } else if (request->ip == area.ip && request->port == area.port) {
            kind = EST_AreaCodeServer;
        } else {
            return;
        }
    }
    // Only these four kinds are handled; requests of other kinds keep their address and cause no
    // query.
    if (kind != EST_UStateServer && kind != EST_GWManageServer && kind != EST_DataCenterServer &&
        kind != EST_AreaCodeServer)
        return;
    // The next re-send goes where the switch-over service last named that server.
    switchable_server server{};
    if (find_switchable_server(c, kind, server)) {
        // Changes the shared request in place, which is what makes its next sending go to the new
        // address. If no server is found, the old address stays but fresh ones are still asked for
        // below.
        request->ip = *server.ip;
        request->port = *server.port;
    }
    // An expiry_count of 0 or 1 asks for addresses; from 2 on there is only the log line, though
    // the address above is still updated.
    if (request->expiry_count <= 1) {
        // The index needs a non-empty list, which the first test ensures;
        // on_register_server_timeout wraps it to stay within the list.
        const conf::register_server& reg = c.registerServers[static_cast<size_t>(c.registerServerIndex)];
        send_one_key_switch_get_service_nowait(reg.ip, reg.port, transport, {kind}, c);
    } else {
        LOG_INFO << "请求关键4类服务器地址超时次数超过预定值!";
    }
}

}  // namespace quorvex
