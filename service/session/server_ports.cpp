/*
 * Looks up server endpoints in the configuration and checks message senders against them. The
 * lookups return copies built afresh on each call, so a change to the configuration shows in the
 * next lookup and the next sender check. Both sender filters build on the same lookups and leave
 * the comparison to one exact match of address and port. The fail-over lookup instead hands out
 * pointers into the configuration, through which a caller can change what the other functions see.
 */
#include "service/session/server_ports.h"

#include "service/foundation/Logging.h"
#include "service/foundation/net_helpers.h"

#include <arpa/inet.h>

namespace quorvex {

namespace {

// Port slots of the configuration without a named slot of their own.
constexpr size_t kGuidePort = 1;
constexpr size_t kTextChatPort = 13;

}  // namespace

server_endpoint login_server(const conf& c)
{
    return {c.serverAddresses[conf::kLoginAddress], c.serverPorts[conf::kLoginPort]};
}

server_endpoint guide_server(const conf& c) { return {c.loginSucc.guideServerIP, c.serverPorts[kGuidePort]}; }

server_endpoint area_code_server(const conf& c)
{
    return {c.serverAddresses[conf::kAreaCodeAddress], c.serverPorts[conf::kAreaCodePort]};
}

server_endpoint acd_server(const conf& c) { return {c.loginSucc.acdServerIP, c.serverPorts[conf::kAcdPort]}; }

server_endpoint data_center_server(const conf& c)
{
    return {c.loginSucc.dataCenterServerIP, c.serverPorts[conf::kDataCenterPort]};
}

server_endpoint transmit_relay(const conf& c)
{
    return {c.serverAddresses[conf::kMediaSideAddress], c.serverPorts[conf::kMediaSidePort]};
}

server_endpoint user_state_server(const conf& c)
{
    return {c.loginSucc.uStateServerIP, c.serverPorts[conf::kUserStatePort]};
}

server_endpoint gateway_manager_server(const conf& c)
{
    return {c.loginSucc.gwMgrServerIP, c.serverPorts[conf::kGatewayManagerPort]};
}

server_endpoint text_chat_server(const conf& c) { return {c.loginSucc.textChatServerIP, c.serverPorts[kTextChatPort]}; }

server_endpoint env_info_server(const conf& c) { return {c.serverAddresses[conf::kEnvInfoAddress], c.envInfoPort}; }

// Unlike the other lookups, this one takes the port as well as the address from loginSucc, so no
// serverPorts slot affects it.
server_endpoint data_trans_relay(const conf& c) { return {c.loginSucc.transSererIp, c.loginSucc.transServerPort}; }

bool is_from(const server_endpoint& server, uint32_t ip, uint16_t port)
{
    // A zero address means no server is set. Without the first test, an endpoint of 0 and port 0
    // would match a sender given as 0 and 0.
    return server.ip != 0 && server.ip == ip && server.port == port;
}

bool from_acd(const conf& c, const char* what, uint32_t ip, uint16_t port)
{
    if (is_from(acd_server(c), ip, port)) return true;
    // The port is swapped to host order for the log only; the comparison above needs it in network
    // order.
    LOG_WARN << what << " not from the ACD dropped, ip: " << ip_to_string(ip)
             << ", port: " << static_cast<unsigned int>(ntohs(port));
    return false;
}

bool is_from_configured_server(const conf& c, uint32_t ip, uint16_t port)
{
    // A server missing from this list is treated as unknown, so a new lookup has to be added here
    // too. Entries with a zero address never match.
    for (const server_endpoint& server :
         {login_server(c), guide_server(c), area_code_server(c), acd_server(c), data_center_server(c),
          transmit_relay(c), user_state_server(c), gateway_manager_server(c), text_chat_server(c), env_info_server(c),
          data_trans_relay(c)})
        if (is_from(server, ip, port)) return true;
    return false;
}

// The pointers in out stay usable only while c lives. Each case must point at the fields its
// lookup reads: for kind 3, writing through out.ip changes what user_state_server returns next,
// and so which sender is accepted.
bool find_switchable_server(conf& c, int32_t kind, switchable_server& out)
{
    auto& ids = c.switchServerIds;
    auto& ports = c.serverPorts;
    switch (kind) {
    case EST_UStateServer:
        out = {&ids[conf::kUserStateId], &c.loginSucc.uStateServerIP, &ports[conf::kUserStatePort]};
        return true;
    case EST_GWManageServer:
        out = {&ids[conf::kGatewayManagerId], &c.loginSucc.gwMgrServerIP, &ports[conf::kGatewayManagerPort]};
        return true;
    case EST_DataCenterServer:
        out = {&ids[conf::kDataCenterId], &c.loginSucc.dataCenterServerIP, &ports[conf::kDataCenterPort]};
        return true;
    case EST_AreaCodeServer:
        out = {&ids[conf::kAreaCodeId], &c.serverAddresses[conf::kAreaCodeAddress], &ports[conf::kAreaCodePort]};
        return true;
    case EST_envInfoColServer:
        out = {&ids[conf::kEnvInfoId], &c.serverAddresses[conf::kEnvInfoAddress], &c.envInfoPort};
        return true;
    default:
        // out is left untouched here, so its pointers may be used only after a true result.
        // EST_ACDServer also ends up here.
        return false;
    }
}

}  // namespace quorvex
