/*
 * Describes each fail-over message once, as a fields() list that a codec visitor walks in wire
 * order, and declares the JSON conversion that the service query and its answer use for lists of
 * servers. Members behind a failed more() check are not visited and keep the values they had. For
 * a query, set_service_info() fills the JSON text before encoding; after decoding an answer,
 * get_service_info() turns its text into switch_service entries. The two heart-beat server
 * messages also clear their own members in ReleaseBuffers().
 */
#pragma once
// The fail-over service's messages: service and heart-beat server queries, the agent's heart beat
// to the heart-beat server, notices and the order to give up the current servers.

#include "service/protocol/message_codec.h"

#include <string>
#include <vector>

namespace quorvex {

// One server in the JSON service lists of the fail-over service.
struct switch_service {
    // Kind and id start at -1, so a default entry differs from one whose kind and id were set to
    // 0.
    int32_t type = -1;     // server kind
    int32_t id = -1;
    uint32_t ip = 0;       // network order
    // Port 8080 (0x1F90) is held as the bytes 1F 90; convert with ntohs() before printing it or
    // comparing it with a plain number.
    uint16_t port = 0;     // network order
};

// {"ServiceInfo":[{"id":..,"ip":"a.b.c.d","port":..,"type":..},...]}
std::string switch_services_to_json(const std::vector<switch_service>& services);

// False when the text is not such a JSON object. Entries whose members are missing or of the wrong
// kind are left out; an unreadable address reads as 255.255.255.255.
bool switch_services_from_json(const std::string& json, std::vector<switch_service>& services);

}  // namespace quorvex

// The service query. It has room for servers in two forms: four fixed slots of id, type, address
// and port, and a JSON text as the last wire field.
struct SIPCCMsg_OneKeySwitch_GetService
    : quorvex::wire::message<SIPCCMsg_OneKeySwitch_GetService, SIPCCMsg_OneKeySwitch> {
    static constexpr const char* dump_name = "SIPCCMsg_OneKeySwitch_GetService";

    std::string InvokeId;
    int32_t ServiceID = 0;
    int32_t ServiceType = 0;
    // Set by the caller; set_service_info() does not update it.
    int32_t GetServiceCount = 0;
    int32_t Service1ID = 0;
    int32_t Service1Type = 0;
    uint32_t service1IP = 0;
    uint16_t service1Port = 0;
    int32_t Service2ID = 0;
    int32_t Service2Type = 0;
    uint32_t service2IP = 0;
    uint16_t service2Port = 0;
    int32_t Service3ID = 0;
    int32_t Service3Type = 0;
    uint32_t service3IP = 0;
    uint16_t service3Port = 0;
    int32_t Service4ID = 0;
    int32_t Service4Type = 0;
    uint32_t service4IP = 0;
    uint16_t service4Port = 0;
    std::string serviceInfoList;  // JSON request

    SIPCCMsg_OneKeySwitch_GetService()
        : message(quorvex::Class_OneKeySwitch, quorvex::Type_OneKeySwitch_GetService)
    {
    }

    // Writes only serviceInfoList, replacing any earlier text; the four slots stay as they are. An
    // empty vector gives {"ServiceInfo":[]}, not an empty text.
    void set_service_info(const std::vector<quorvex::switch_service>& services)
    {
        serviceInfoList = quorvex::switch_services_to_json(services);
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("InvokeId", InvokeId));
        f(int32_field("ServiceID", ServiceID));
        f(int32_field("ServiceType", ServiceType));
        f(int32_field("GetServiceCount", GetServiceCount));
        f(int32_field("Service1ID", Service1ID));
        f(int32_field("Service1Type", Service1Type));
        f(ipv4_field("service1IP", service1IP).as(address_as_number));
        f(port_field("service1Port", service1Port));
        f(int32_field("Service2ID", Service2ID));
        f(int32_field("Service2Type", Service2Type));
        f(ipv4_field("service2IP", service2IP).as(address_as_number));
        f(port_field("service2Port", service2Port));
        f(int32_field("Service3ID", Service3ID));
        f(int32_field("Service3Type", Service3Type));
        f(ipv4_field("service3IP", service3IP).as(address_as_number));
        f(port_field("service3Port", service3Port));
        f(int32_field("Service4ID", Service4ID));
        f(int32_field("Service4Type", Service4Type));
        f(ipv4_field("service4IP", service4IP).as(address_as_number));
        f(port_field("service4Port", service4Port));
        // Twenty fields stand before this check: four leading ones and four slots of four. When
        // the visit ends here, the slots alone carry the servers.
        if (!f.more()) return;
        // at() sets the place in the dump only. The call itself must stay last, since the order of
        // the calls is the wire order.
        f(string_field("serviceInfoList", serviceInfoList).at(0));
    }

private:
    // The dump prints these addresses as the numbers they are held as, not as dotted text.
    static std::string address_as_number(const uint32_t& address) { return quorvex::wire::decimal(address); }
};

// Decoded straight into the agent's configuration record.
struct SIPCCMsg_OneKeySwitch_GetServiceConf
    : quorvex::wire::message<SIPCCMsg_OneKeySwitch_GetServiceConf, SIPCCMsg_OneKeySwitch> {
    static constexpr const char* dump_name = "SIPCCMsg_OneKeySwitch_GetServiceConf";

    std::string InvokeId;
    // Not used by get_service_info(), which takes each readable entry of the JSON text whatever
    // this count says.
    int32_t SendServiceCount = 0;
    int32_t Service1ID = 0;
    int32_t Service1Type = 0;
    uint32_t service1IP = 0;
    uint16_t service1Port = 0;
    int32_t Service2ID = 0;
    int32_t Service2Type = 0;
    uint32_t service2IP = 0;
    uint16_t service2Port = 0;
    int32_t Service3ID = 0;
    int32_t Service3Type = 0;
    uint32_t service3IP = 0;
    uint16_t service3Port = 0;
    int32_t Service4ID = 0;
    int32_t Service4Type = 0;
    uint32_t service4IP = 0;
    uint16_t service4Port = 0;
    std::string serviceInfoList;  // the services as JSON

    SIPCCMsg_OneKeySwitch_GetServiceConf()
        : message(quorvex::Class_OneKeySwitch, quorvex::Type_OneKeySwitch_GetServiceConf)
    {
    }

    // Reads only the JSON text, not the four slots. When the answer ended before serviceInfoList
    // and the text is still empty, this returns false and leaves services unchanged; the slots
    // then hold what the answer gave.
    bool get_service_info(std::vector<quorvex::switch_service>& services) const
    {
        return quorvex::switch_services_from_json(serviceInfoList, services);
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("InvokeId", InvokeId));
        f(int32_field("SendServiceCount", SendServiceCount));
        f(int32_field("Service1ID", Service1ID));
        f(int32_field("Service1Type", Service1Type));
        // No as() here, unlike in the query: the addresses keep the codec's own dump form.
        f(ipv4_field("service1IP", service1IP));
        f(port_field("service1Port", service1Port));
        f(int32_field("Service2ID", Service2ID));
        f(int32_field("Service2Type", Service2Type));
        f(ipv4_field("service2IP", service2IP));
        f(port_field("service2Port", service2Port));
        f(int32_field("Service3ID", Service3ID));
        f(int32_field("Service3Type", Service3Type));
        f(ipv4_field("service3IP", service3IP));
        f(port_field("service3Port", service3Port));
        f(int32_field("Service4ID", Service4ID));
        f(int32_field("Service4Type", Service4Type));
        f(ipv4_field("service4IP", service4IP));
        f(port_field("service4Port", service4Port));
        // Eighteen fields come first, two leading ones and four slots of four. The query has two
        // more, ServiceID and ServiceType behind its InvokeId, so the two lists cannot be shared.
        if (!f.more()) return;
        f(string_field("serviceInfoList", serviceInfoList).at(0));
    }
};

// Asks for the heart-beat server and its backup on behalf of one service. There is no more()
// check, so the visit covers all seven fields.
struct SIPCCMsg_OneKeySwitch_GetHeartBeat
    : quorvex::wire::message<SIPCCMsg_OneKeySwitch_GetHeartBeat, SIPCCMsg_OneKeySwitch> {
    static constexpr const char* dump_name = "SIPCCMsg_OneKeySwitch_GetHeartBeat";

    std::string InvokeId;
    uint32_t HeartBeatServerIP = 0;
    uint16_t HeartBeatServerPort = 0;
    uint32_t HeartBeatServerBackupIP = 0;
    uint16_t HeartBeatServerBackupPort = 0;
    int32_t ServiceType = 0;
    int32_t ServiceID = 0;

    SIPCCMsg_OneKeySwitch_GetHeartBeat()
        : message(quorvex::Class_OneKeySwitch, quorvex::Type_OneKeySwitch_GetHeartBeat)
    {
    }

    // The dump names the service before its kind; the wire has them the other way round.
    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("InvokeId", InvokeId).at(0));
        f(ipv4_field("HeartBeatServerIP", HeartBeatServerIP).at(1));
        f(port_field("HeartBeatServerPort", HeartBeatServerPort).at(2));
        f(ipv4_field("HeartBeatServerBackupIP", HeartBeatServerBackupIP).at(3));
        f(port_field("HeartBeatServerBackupPort", HeartBeatServerBackupPort).at(4));
        // Counting from 0, ServiceType is wire field 5 and dump field 6, and ServiceID the
        // reverse. Both are int32, so swapping the two calls would compile yet exchange the
        // values.
        f(int32_field("ServiceType", ServiceType).at(6));
        f(int32_field("ServiceID", ServiceID).at(5));
    }

    void ReleaseBuffers() override
    {
        // The override replaces the base method, so the base part has to be released by this
        // explicit call. The members are then put back to their initial values by hand; a new
        // field needs a line here too, or its old value outlives the release.
        message::ReleaseBuffers();
        InvokeId.clear();
        HeartBeatServerIP = 0;
        HeartBeatServerPort = 0;
        HeartBeatServerBackupIP = 0;
        HeartBeatServerBackupPort = 0;
        ServiceType = 0;
        ServiceID = 0;
    }
};

// Decoded straight into the agent's configuration record.
struct SIPCCMsg_OneKeySwitch_GetHeartBeatConf
    : quorvex::wire::message<SIPCCMsg_OneKeySwitch_GetHeartBeatConf, SIPCCMsg_OneKeySwitch> {
    static constexpr const char* dump_name = "SIPCCMsg_OneKeySwitch_GetHeartBeatConf";

    std::string InvokeId;
    uint32_t HeartBeatServerIP = 0;
    uint16_t HeartBeatServerPort = 0;
    uint32_t HeartBeatServerBackupIP = 0;
    uint16_t HeartBeatServerBackupPort = 0;
    int32_t ServiceID = 0;
    int32_t ServiceType = 0;
    int32_t HeartBeatServerID = 0;
    int32_t HeartBeatServerBackupID = 0;
    // Starts at 2 and is the last, optional field. If one answer sets it to 1 and the next ends
    // earlier, 1 stays, even with a ReleaseBuffers() between them.
    int32_t operationMode = 2;

    SIPCCMsg_OneKeySwitch_GetHeartBeatConf()
        : message(quorvex::Class_OneKeySwitch, quorvex::Type_OneKeySwitch_GetHeartBeatConf)
    {
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("InvokeId", InvokeId));
        f(ipv4_field("HeartBeatServerIP", HeartBeatServerIP));
        f(port_field("HeartBeatServerPort", HeartBeatServerPort));
        f(ipv4_field("HeartBeatServerBackupIP", HeartBeatServerBackupIP));
        f(port_field("HeartBeatServerBackupPort", HeartBeatServerBackupPort));
        // An answer can end after 5, 7 or 9 fields or take all 10: the addresses are the head,
        // followed by the service pair, the server id pair and the mode.
        if (!f.more()) return;
        // Id before type, the reverse of the query's wire order, so the pair cannot be copied from
        // there.
        f(int32_field("ServiceID", ServiceID));
        f(int32_field("ServiceType", ServiceType));
        if (!f.more()) return;
        f(int32_field("HeartBeatServerID", HeartBeatServerID));
        f(int32_field("HeartBeatServerBackupID", HeartBeatServerBackupID));
        if (!f.more()) return;
        f(int32_field("operationMode", operationMode));
    }

    // The operation mode survives a release.
    void ReleaseBuffers() override
    {
        // Base part first, then the members one by one. Each member not listed here keeps its
        // value over a release, so a new field has to be placed deliberately on one side or the
        // other.
        message::ReleaseBuffers();
        InvokeId.clear();
        HeartBeatServerIP = 0;
        HeartBeatServerPort = 0;
        HeartBeatServerBackupIP = 0;
        HeartBeatServerBackupPort = 0;
        ServiceID = 0;
        ServiceType = 0;
        HeartBeatServerID = 0;
        HeartBeatServerBackupID = 0;
    }
};

struct SIPCCMsg_OneKeySwitch_ClientHeartBeat
    : quorvex::wire::message<SIPCCMsg_OneKeySwitch_ClientHeartBeat, SIPCCMsg_OneKeySwitch> {
    static constexpr const char* dump_name = "SIPCCMsg_OneKeySwitch_ClientHeartBeat";
    // Keeps the message out of the dump; dump_name is defined all the same.
    static constexpr bool dumped = false;

    std::string agentAccount;
    std::string managerID;
    std::string extraText1;
    int32_t extraValue1 = 0;
    int16_t extraValue2 = 0;
    uint8_t extraFlag1 = 0;
    int32_t acdServerId = 0;
    int32_t service1Id = 0;
    int32_t service2Id = 0;
    int32_t service3Id = 0;
    std::string departmentName;

    SIPCCMsg_OneKeySwitch_ClientHeartBeat()
        : message(quorvex::Class_OneKeySwitch, quorvex::Type_OneKeySwitch_ClientHeartBeat)
    {
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("agentAccount", agentAccount));
        f(string_field("managerID", managerID));
        f(string_field("extraText1", extraText1));
        f(int32_field("extraValue1", extraValue1));
        // Two bytes here and one for extraFlag1, ahead of four more int32 values. Fields are
        // visited one at a time, so padding inside the struct does not matter, but changing a
        // width shifts everything behind it on the wire.
        f(int16_field("extraValue2", extraValue2));
        f(byte_field("extraFlag1", extraFlag1));
        f(int32_field("acdServerId", acdServerId));
        f(int32_field("service1Id", service1Id));
        f(int32_field("service2Id", service2Id));
        f(int32_field("service3Id", service3Id));
        // The head has ten fields. Only departmentName is optional; when the visit ends here it
        // keeps its previous text, which is empty in a fresh message.
        if (!f.more()) return;
        f(string_field("departmentName", departmentName));
    }
};

// The answer to the heart beat: a single text with no more() check before it.
struct SIPCCMsg_OneKeySwitch_ClientHeartBeatConf
    : quorvex::wire::message<SIPCCMsg_OneKeySwitch_ClientHeartBeatConf, SIPCCMsg_OneKeySwitch> {
    static constexpr const char* dump_name = "SIPCCMsg_OneKeySwitch_ClientHeartBeatConf";
    static constexpr bool dumped = false;

    std::string extraText1;

    SIPCCMsg_OneKeySwitch_ClientHeartBeatConf()
        : message(quorvex::Class_OneKeySwitch, quorvex::Type_OneKeySwitch_ClientHeartBeatConf)
    {
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("extraText1", extraText1));
    }
};

// One value of a notice parameter.
struct NotifyParamValue {
    std::string value;

    // A record inside a list has the same fields() form as a message but no base, class or type,
    // since it is visited as part of the message that holds it.
    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("value", value));
    }
};

// One notice parameter: a name with a list of values, which may be empty.
struct NotifyParam {
    std::string paramName;
    std::vector<NotifyParamValue> values;

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("paramName", paramName));
        // A list within a list: the values follow directly after their own name. Two parameters
        // with one and three values are visited as name, one value, name, three values, so the
        // inner list has to be taken to its end before the next name is reached.
        f(list<int32_net, NotifyParamValue>("values", values));
    }
};

// A notice: its parameters first, then its type and content. The nested lists make the place of
// the last two texts depend on how much data stands before them.
struct SIPCCMsg_OneKeySwitch_NotifyMsg
    : quorvex::wire::message<SIPCCMsg_OneKeySwitch_NotifyMsg, SIPCCMsg_OneKeySwitch> {
    static constexpr const char* dump_name = "SIPCCMsg_OneKeySwitch_NotifyMsg";
    static constexpr bool dumped = false;

    std::string invokeID;
    std::vector<NotifyParam> params;
    // Being text, it needs converting before a comparison by number: "07" and "7" differ as
    // strings.
    std::string msgType;  // decimal text
    std::string msgContent;

    SIPCCMsg_OneKeySwitch_NotifyMsg()
        : message(quorvex::Class_OneKeySwitch, quorvex::Type_OneKeySwitch_NotifyMsg)
    {
    }

    // Texts follow the parameters: a record cut short makes the message malformed instead of
    // ending the list, so the lists stop only where the bytes do.
    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("invokeID", invokeID));
        f(list<int32_net, NotifyParam>("parameters", params));
        // No more() check stands before these two texts: a notice may have an empty parameter
        // list, but it must still carry both.
        f(string_field("msgType", msgType));
        f(string_field("msgContent", msgContent));
    }
};

// Holds only an invokeID, the same field the notice opens with, and so the one thing that can tie
// an answer to its notice.
struct SIPCCMsg_OneKeySwitch_NotifyMsgConf
    : quorvex::wire::message<SIPCCMsg_OneKeySwitch_NotifyMsgConf, SIPCCMsg_OneKeySwitch> {
    static constexpr const char* dump_name = "SIPCCMsg_OneKeySwitch_NotifyMsgConf";
    static constexpr bool dumped = false;

    std::string invokeID;

    SIPCCMsg_OneKeySwitch_NotifyMsgConf()
        : message(quorvex::Class_OneKeySwitch, quorvex::Type_OneKeySwitch_NotifyMsgConf)
    {
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("invokeID", invokeID));
    }
};

// The order to give up the current servers. No member names a replacement, and all five fields are
// visited, with no optional tail.
struct SIPCCMsg_OneKeySwitch_SwitchService
    : quorvex::wire::message<SIPCCMsg_OneKeySwitch_SwitchService, SIPCCMsg_OneKeySwitch> {
    static constexpr const char* dump_name = "SIPCCMsg_OneKeySwitch_SwitchService";
    static constexpr bool dumped = false;

    std::string extraText1;
    int32_t extraValue1 = 0;
    int16_t extraValue2 = 0;
    int32_t extraValue3 = 0;
    int32_t extraValue4 = 0;

    SIPCCMsg_OneKeySwitch_SwitchService()
        : message(quorvex::Class_OneKeySwitch, quorvex::Type_OneKeySwitch_SwitchService)
    {
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("extraText1", extraText1));
        f(int32_field("extraValue1", extraValue1));
        // 16 bits between int32 fields: widening it would move extraValue3 and extraValue4 by two
        // bytes on the wire.
        f(int16_field("extraValue2", extraValue2));
        f(int32_field("extraValue3", extraValue3));
        f(int32_field("extraValue4", extraValue4));
    }
};
