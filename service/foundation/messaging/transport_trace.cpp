/*
 * Builds the log lines for messages going out and coming in, and decides which ones are logged. A
 * trace call first asks the filter for its direction, and only then formats the transport name,
 * centred message name, address and port into one line. The sending side holds the whole message
 * and so can add a text dump, while the receiving side gets just class and type.
 */
#include "service/foundation/messaging/transport_trace.h"

#include "service/foundation/Logging.h"
#include "service/foundation/net_helpers.h"
#include "service/protocol/message_dump.h"
#include "service/protocol/state_names.h"

#include <arpa/inet.h>

namespace quorvex {

namespace {

constexpr size_t kNameColumns = 32;

bool is_heart_beat(int32_t msg_class) { return msg_class == Class_OCXHeart || msg_class == Class_HeartBeat; }

std::string message_line(const std::string& transport, const char* verb, int32_t msg_class, int32_t msg_type,
                         uint32_t ip, uint16_t port)
{
    return "transport " + transport + " " + verb + ",【" + centred_name(msg_name(msg_class, msg_type)) +
           "】, ip: " + ip_to_string(ip) + ", port: " + std::to_string(ntohs(port));
}

}  // namespace

std::string centred_name(const std::string& name)
{
    if (name.size() >= kNameColumns) return name;
    // A 5-character name leaves 27 blanks, 13 before and 14 after. The length is counted in bytes,
    // so a multi-byte character uses up more than one column.
    const size_t blanks = kNameColumns - name.size();
    const size_t before = blanks / 2;
    return std::string(before, ' ') + name + std::string(blanks - before, ' ');
}

bool traced_when_sent(int32_t msg_class, int32_t msg_type)
{
    if (is_heart_beat(msg_class)) return false;
    return msg_type != Type_Client_GetCallingQueueInfo && msg_type != Type_OneKeySwitch_ClientHeartBeat &&
           msg_type != Type_OneKeySwitch_GetHeartBeat;
}

bool traced_when_received(int32_t msg_class, int32_t msg_type)
{
    if (is_heart_beat(msg_class)) return false;
    return msg_type != Type_ACD_CallingQueueInfo && msg_type != Type_OneKeySwitch_ClientHeartBeatConf &&
           msg_type != Type_OneKeySwitch_GetHeartBeatConf;
}

void trace_sent(const std::string& transport, const SIPCCMessage& message, uint32_t ip, uint16_t port)
{
    if (!traced_when_sent(message.msgClass, message.msgType)) return;
    // The extra blanks in the verb give it the same length as the receiving one, so names line up
    // in the log.
    LOG_TRACE << message_line(transport, ", send     message ", message.msgClass, message.msgType, ip, port);
    const std::string dump = message_to_string(message);
    if (!dump.empty()) LOG_TRACE << dump;
}

void trace_received(const std::string& transport, int32_t msg_class, int32_t msg_type, uint32_t ip, uint16_t port)
{
    if (!traced_when_received(msg_class, msg_type)) return;
    LOG_TRACE << message_line(transport, ", received message ", msg_class, msg_type, ip, port);
}

}  // namespace quorvex
