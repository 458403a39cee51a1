#pragma once
// The agent's record of one call: its parties, ids and kind, named attributes, media streams and,
// on a monitoring call, the monitoring data.

#include "service/session/action.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quorvex {

class audio_stream;
class video_stream;

// Party types, also the caller types of a delivered call.
enum call_party : int32_t {
    CallParty_UnKnown = -1,
    CallParty_User = 0,
    CallParty_Agent = 1,
    CallParty_VoiceGateWay = 2,
    CallParty_KeyWord = 3,
    CallParty_Department = 4,
    CallParty_WebPstnAgent = 5,
    CallParty_IVR = 6,
    CallParty_CClient = 7,
};

enum call_type : int32_t { AGENT_CALL = 0, PSTN_CALL = 1, CONFERENCE_CALL = 2, WEB_PSTN_CALL = 3 };

// The media address of one party.
struct call_device {
    std::string id;
    std::string name;
    int32_t type = -1;         // call-party type, -1 (unknown) to 7
    uint32_t ip = 0;           // network order
    uint16_t port = 0;         // network order
    uint16_t second_port = 0;  // network order; a gateway's line port
};

// One party of a call.
struct connection {
    static constexpr int32_t kEstablished = 3;  // the role of a party once the call is established

    std::string call_key;  // the call id (the call-trans id on a bound-phone call)
    std::string party_id;
    call_device device;
    int32_t role = 0;  // 1 or 2 while the call is set up, 3 once established
    std::map<std::string, any> attributes;

    bool matches(const std::string& text) const { return party_id == text || device.name == text; }
};

// A party of a call whose id also names its device.
connection make_connection(const std::string& call_id, const std::string& party_id, int32_t device_type, int32_t role);

class local_call {
public:
    // The direction kinds that the hang-up reports by.
    static constexpr int32_t kInbound = 0;
    static constexpr int32_t kOutbound = 1;
    static constexpr int32_t kBetweenAgents = 3;

    local_call() = default;
    ~local_call();
    local_call(const local_call&) = default;
    local_call& operator=(const local_call&) = default;

    connection* find_connection(const std::string& text);
    // Removes every connection that matches the text, keeping the others in order.
    void remove_connection(const std::string& text);
    call_device* get_local_device();
    call_device* get_remote_device();
    int32_t get_direction_kind() const;
    // The text under the key; empty when absent or empty.
    std::string get_value(const std::string& key) const;

    std::shared_ptr<audio_stream> get_audio_stream() const { return audio_; }
    void set_audio_stream(std::shared_ptr<audio_stream> stream) { audio_ = std::move(stream); }
    void set_video_stream(std::shared_ptr<video_stream> stream) { video_ = std::move(stream); }
    std::shared_ptr<video_stream> get_video_stream() const { return video_; }

    // The call as lines for the trace log; every line ends with a line feed.
    std::string to_string() const;

    std::string local;
    std::string remote;
    bool monitoring_call = false;
    bool monitored = false;
    std::string monitor_src_agent;
    std::string monitor_dest_agent;
    std::string first_line_no;
    std::vector<std::pair<std::string, std::string>> media_list;
    uint32_t gateway_wan_ip = 0;  // network order
    uint32_t gateway_lan_ip = 0;  // network order
    uint32_t ear_talk_ip = 0;     // network order
    uint16_t ear_talk_port = 0;   // network order
    std::string call_id;
    std::string call_trans_id;
    int32_t call_type = AGENT_CALL;
    std::string calling;
    std::string called;
    std::vector<connection> connections;
    int32_t direction = 0;  // 1 outbound
    bool client_target = false;
    std::string pass_through_number;
    std::map<std::string, any> attributes;

private:
    std::shared_ptr<audio_stream> audio_;
    std::shared_ptr<video_stream> video_;
};

// The attribute keys the call actions store.
namespace call_key {
constexpr const char* kCallerId = "uuid_callerID";
constexpr const char* kCalleeId = "uuid_calleeID";
constexpr const char* kPrivateData = "uuid_privateData";
constexpr const char* kComSymbol = "comSymbol";
constexpr const char* kGwAreaCode = "gw_area_code";
constexpr const char* kTrunkGroupNo = "trunk_group_no";
constexpr const char* kIsAcdCall = "is_acdcall";
constexpr const char* kCallPartyType = "CallPartyType";
constexpr const char* kDeliveredMsg = "delivered_msg";
constexpr const char* kRouteSelectRes = "route_select_res";
constexpr const char* kDataTransRes = "data_trans_res";
constexpr const char* kTransmitRes = "transmit_res";
constexpr const char* kTransmitResVideo = "transmit_res_video";
constexpr const char* kRecordServerRes = "record_server_res";
}  // namespace call_key

}  // namespace quorvex
