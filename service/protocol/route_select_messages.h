#pragma once
// The route selector's messages to the route-select service and the relay nodes: its measurements
// and route question, the chosen route, and the opening and release of relay channels. None of
// them is dumped: the route selector logs them in its own words.

#include "service/protocol/message_codec.h"
#include "service/protocol/wire_counted_records.h"
#include "service/protocol/wire_terminated_text_block.h"

#include <map>
#include <string>
#include <vector>

namespace quorvex {

// One route node, 16 bytes on the wire.
struct route_node {
    static constexpr size_t kSize = 16;

    int32_t id = 0;
    int32_t Type = 0;         // 1 or 2; other types are never probed
    uint32_t ip = 0;          // network order
    uint16_t MainPort = 0;    // network order: route requests and route stops
    uint16_t TestPort = 0;    // network order: probe datagrams

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(int32_field("id", id));
        f(int32_field("Type", Type));
        f(ipv4_field("ip", ip));
        f(port_field("MainPort", MainPort));
        f(port_field("TestPort", TestPort));
    }
};

// What the route selector measured of one node; keyed by the node's id in the route select,
// 36 bytes on the wire with its key.
struct route_measurement {
    static constexpr size_t kSizeWithKey = 36;

    int32_t reserved = 0;
    int32_t id = 0;
    int32_t Type = 0;
    double lossRate = 0.0;      // (10 - answered probes) / 10
    int32_t meanDelay = 0;      // ms
    double reservedValue = 0.0;

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(int32_field("reserved", reserved));
        f(int32_field("id", id));
        f(int32_field("Type", Type));
        f(double_field("lossRate", lossRate));
        f(int32_field("meanDelay", meanDelay));
        f(double_field("reservedValue", reservedValue));
    }
};

}  // namespace quorvex

// The route question with the current measurements; answered by SIPCCMsg_RouteSelect_RouteSelectConf.
struct SIPCCMsg_RouteSelect_RouteSelect
    : quorvex::wire::message<SIPCCMsg_RouteSelect_RouteSelect, SIPCCMsg_RouteSelect> {
    static constexpr const char* dump_name = "SIPCCMsg_RouteSelect_RouteSelect";
    static constexpr bool dumped = false;

    int32_t InvokeId = 0;
    std::string CallId;    // empty when a destination gateway is named
    int32_t DestGwId = 0;  // destination gateway node id, or 0
    std::map<int32_t, quorvex::route_measurement> measurements;  // by node id

    SIPCCMsg_RouteSelect_RouteSelect()
        : message(quorvex::Class_RouteSelect, quorvex::Type_RouteSelect_RouteSelect)
    {
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(int32_field("InvokeId", InvokeId));
        f(string_field("CallId", CallId));
        f(int32_field("DestGwId", DestGwId));
        f(keyed_record_list_field<quorvex::route_measurement::kSizeWithKey>("measurements", measurements));
    }
};

// The chosen route: its first node is the relay.
struct SIPCCMsg_RouteSelect_RouteSelectConf
    : quorvex::wire::message<SIPCCMsg_RouteSelect_RouteSelectConf, SIPCCMsg_RouteSelect> {
    static constexpr const char* dump_name = "SIPCCMsg_RouteSelect_RouteSelectConf";
    static constexpr bool dumped = false;

    int32_t InvokeId = 0;
    std::vector<quorvex::route_node> nodes;

    SIPCCMsg_RouteSelect_RouteSelectConf()
        : message(quorvex::Class_RouteSelect, quorvex::Type_RouteSelect_RouteSelectConf)
    {
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(int32_field("InvokeId", InvokeId));
        f(record_list_field<quorvex::route_node::kSize>("nodes", nodes));
    }
};

// Opens a relay channel along the chosen nodes; answered by SIPCCMsg_RouteSelect_RouteRequestConf.
struct SIPCCMsg_RouteSelect_RouteRequest
    : quorvex::wire::message<SIPCCMsg_RouteSelect_RouteRequest, SIPCCMsg_RouteSelect> {
    static constexpr const char* dump_name = "SIPCCMsg_RouteSelect_RouteRequest";
    static constexpr bool dumped = false;

    static constexpr int32_t kToGateway = 2;
    static constexpr int32_t kToCall = 3;

    int32_t InvokeId = 0;
    int32_t DestType = 0;  // kToGateway: GwIp and GwPort set; kToCall: CallId set
    std::string CallId;
    uint32_t GwIp = 0;     // network order
    uint16_t GwPort = 0;   // network order
    std::vector<quorvex::route_node> nodes;

    SIPCCMsg_RouteSelect_RouteRequest()
        : message(quorvex::Class_RouteSelect, quorvex::Type_RouteSelect_RouteRequest)
    {
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(int32_field("InvokeId", InvokeId));
        f(string_field("CallId", CallId));
        f(int32_field("DestType", DestType));
        f(ipv4_field("GwIp", GwIp));
        f(port_field("GwPort", GwPort));
        f(record_list_field<quorvex::route_node::kSize>("nodes", nodes));
    }
};

struct SIPCCMsg_RouteSelect_RouteRequestConf
    : quorvex::wire::message<SIPCCMsg_RouteSelect_RouteRequestConf, SIPCCMsg_RouteSelect> {
    static constexpr const char* dump_name = "SIPCCMsg_RouteSelect_RouteRequestConf";
    static constexpr bool dumped = false;

    int32_t InvokeId = 0;
    int32_t Succ = 0;  // 0: the channel was refused
    int32_t ChannelId = 0;
    uint16_t Port = 0;  // network order: the channel's relay port

    SIPCCMsg_RouteSelect_RouteRequestConf()
        : message(quorvex::Class_RouteSelect, quorvex::Type_RouteSelect_RouteRequestConf)
    {
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(int32_field("InvokeId", InvokeId));
        f(int32_field("Succ", Succ));
        f(int32_field("ChannelId", ChannelId));
        f(port_field("Port", Port));
    }
};

// Releases a relay channel.
struct SIPCCMsg_RouteSelect_RouteStop
    : quorvex::wire::message<SIPCCMsg_RouteSelect_RouteStop, SIPCCMsg_RouteSelect> {
    static constexpr const char* dump_name = "SIPCCMsg_RouteSelect_RouteStop";
    static constexpr bool dumped = false;

    int32_t InvokeId = 0;
    int32_t ChannelId = 0;
    std::vector<quorvex::route_node> nodes;

    SIPCCMsg_RouteSelect_RouteStop() : message(quorvex::Class_RouteSelect, quorvex::Type_RouteSelect_RouteStop) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(int32_field("InvokeId", InvokeId));
        f(int32_field("ChannelId", ChannelId));
        f(record_list_field<quorvex::route_node::kSize>("nodes", nodes));
    }
};

// Reports a call whose route carried no voice: the nodes it used.
struct SIPCCMsg_RouteSelect_AgentReport
    : quorvex::wire::message<SIPCCMsg_RouteSelect_AgentReport, SIPCCMsg_RouteSelect> {
    static constexpr const char* dump_name = "SIPCCMsg_RouteSelect_AgentReport";
    static constexpr bool dumped = false;

    std::string reportText;
    std::vector<int32_t> routeSelectNodeID;

    SIPCCMsg_RouteSelect_AgentReport()
        : message(quorvex::Class_RouteSelect, quorvex::Type_RouteSelect_AgentReport)
    {
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(terminated_text_block_field("reportText", reportText));
        f(int32_list_field("routeSelectNodeID", routeSelectNodeID));
    }
};
