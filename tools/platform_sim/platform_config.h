#pragma once
// What a simulated platform is made of: the agents it knows, where each server listens, what the
// login replies carry and which calls it delivers.

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform_sim {

using message_kind = std::pair<int32_t, int32_t>;  // message class and type

// Role names, as scenario files and tests name them.
namespace roles {
constexpr const char* redirect = "redirect";
constexpr const char* redirect_alt = "redirect_alt";  // the same server's port of odd retries
constexpr const char* login = "login";
constexpr const char* register_server = "register";
constexpr const char* heart_beat = "heart_beat";
constexpr const char* acd = "acd";
constexpr const char* user_state = "user_state";
constexpr const char* gateway_manager = "gateway_manager";
constexpr const char* area_code = "area_code";
constexpr const char* data_center = "data_center";
constexpr const char* text_chat = "text_chat";
constexpr const char* transmit_relay = "transmit_relay";
constexpr const char* data_trans = "data_trans";
constexpr const char* record = "record";
constexpr const char* route_select = "route_select";
constexpr const char* guide = "guide";
constexpr const char* peer_agent = "peer_agent";
constexpr const char* gateway = "gateway";        // LAN probe responder and RTP endpoint
constexpr const char* peer_media = "peer_media";  // the peer agent's RTP endpoint
constexpr const char* dial_check = "dial_check";  // HTTP
constexpr const char* collector = "collector";    // data collection: call-quality reports
constexpr const char* monitor = "monitor";        // TCP: the monitor centre, and the monitor server one port up
}  // namespace roles

// What the login replies carry besides the server addresses.
struct login_settings {
    std::string manager_id = "100";
    std::string park_reasons = "1,Lunch|2,Meeting";
    std::string caller_no = "01000000000";
    std::string trunk_settings = "{\"callerNo\":\"01000000000\",\"trunkGroups\":[]}";  // one page of JSON
    std::vector<std::string> trunk_pages;  // when given, sent in place of trunk_settings, one page each
    bool register_in_login_reply = true;   // else the redirect server names the register server
    std::string register_server_add;       // "address:port;..." as numbers, in the login notice
    std::string second_domain_name;
    int32_t remind_talk_time = -1;     // seconds of talk before the desktop's alarm; -1 none
    int32_t remind_process_time = -1;
    int32_t func_id = 1;
    uint8_t hide_phone = 0;
    uint8_t client_need_update = 0;
    uint8_t out_dial_open_url = 0;  // the desktop opens a page for each confirmed out-dial
    bool heart_beat_server = true;  // HaveHBtoHBServer
    bool allow_text_call = false;
    bool can_conference = true;
    bool data_trans = false;     // name the data-trans relay (its path then carries the media)
    bool route_select = false;   // name the route selector
    bool record_server = true;   // name the record server
    bool dial_check = false;     // the trunk settings switch the web check of dialled numbers on
    bool collect_net_info = false;  // name the collector and ask for call-quality reports
    int32_t user_role = 2;  // the role in the company: 2 an agent, 3 team leader, 4 supervisor, 5 owner
};

// An agent account of the login server and the ACD.
struct agent_record {
    std::string corp;
    std::string agent;
    std::string password;
    std::string department;
    std::vector<std::string> skill_groups;  // "id|name"
    std::string nick_name;
    int32_t login_succ_mode = 1;  // the agent state the ACD gives after sign-in (1: waiting)
    login_settings login;
};

// A call the ACD delivers to an agent some time after the agent became ready.
struct scripted_call {
    std::string agent;
    std::chrono::milliseconds after_ready{3000};
    std::string caller = "13800000000";
    std::string called = "4000000000";
    int32_t caller_type = 2;  // a gateway caller
    std::string codec = "G711";  // offered in the call's media list
    std::string skill_group = "1|Support";
    std::string original_data;
    int32_t talk_type = 0;  // 0 voice, 4 video, any other value a text talk (web chat)
};

// An extension of the data center's phone search: the agent behind it (may be empty) and its real
// numbers, separated by ";".
struct extension_record {
    std::string agent;
    std::string real_numbers;
};

struct platform_config {
    std::string address_prefix = "127.0.0.";   // roles take hosts 2, 3, ... of it
    std::map<std::string, std::string> addresses;  // role name -> address, overriding the prefix
    std::vector<agent_record> agents;
    std::vector<scripted_call> calls;
    int dial_check_code = 1;
    std::chrono::milliseconds callee_answers_after{1000};  // the called party of a dial picks up
    std::chrono::milliseconds ivr_returns_after{1000};     // the IVR gives back a call the agent waits for
    int gateway_tone_hz = 0;  // the callers' voice at the gateway; 0: the gateway echoes
    std::map<std::string, extension_record> extensions;  // by extension number
    // The message kinds every server sends in the shortest form its class decodes (no optional tail)
    // and without the request identifiers it would echo, as a platform that fills nothing optional.
    std::set<message_kind> shortest_forms;
};

// What the service receives from the platform in its calls: answering, dialling, holding,
// transfers, conferences, listen-ins, extension look-ups, and the log upload. The login's replies
// are not among them: their optional tails carry what a login needs.
const std::set<message_kind>& call_flow_kinds();

// Where each role listens by default: its host number under the prefix and its port. The fixed
// ports are the service's defaults; the others are named to the service by the login replies.
struct role_place {
    const char* role;
    int host;
    uint16_t port;
};
const std::vector<role_place>& role_places();

}  // namespace platform_sim
