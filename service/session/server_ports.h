#pragma once
// Where each platform server of the agent's configuration is reached: its address, port and, for
// the kinds the fail-over service can move, its id. Addresses and ports stay in network order.

#include "service/protocol/conf.h"

#include <cstdint>

namespace quorvex {

// Server kinds as the platform numbers them.
enum server_kind : int32_t {
    EST_ACDServer = 1,
    EST_UStateServer = 3,
    EST_GWManageServer = 4,
    EST_DataCenterServer = 11,
    EST_AreaCodeServer = 15,
    EST_envInfoColServer = 205,
};

struct server_endpoint {
    uint32_t ip = 0;    // network order
    uint16_t port = 0;  // network order
};

server_endpoint login_server(const conf& c);
server_endpoint guide_server(const conf& c);
server_endpoint area_code_server(const conf& c);
server_endpoint acd_server(const conf& c);
server_endpoint data_center_server(const conf& c);
server_endpoint transmit_relay(const conf& c);
server_endpoint user_state_server(const conf& c);
server_endpoint gateway_manager_server(const conf& c);
server_endpoint text_chat_server(const conf& c);
server_endpoint env_info_server(const conf& c);
server_endpoint data_trans_relay(const conf& c);

// Whether a message came from that server's address and port.
bool is_from(const server_endpoint& server, uint32_t ip, uint16_t port);
// A call or conference event counts only when the ACD of this login sent it: such events name the
// addresses the microphone will be sent to. Logs what it drops.
bool from_acd(const conf& c, const char* what, uint32_t ip, uint16_t port);
// Whether it came from one of the platform servers that the configuration names.
bool is_from_configured_server(const conf& c, uint32_t ip, uint16_t port);

// The fields of a server kind that the fail-over service names and may move.
struct switchable_server {
    int32_t* id;
    uint32_t* ip;
    uint16_t* port;
};

// The kinds 3, 4, 11, 15 and 205; false for any other kind.
bool find_switchable_server(conf& c, int32_t kind, switchable_server& out);

}  // namespace quorvex
