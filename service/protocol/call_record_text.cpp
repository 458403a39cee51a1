#include "service/protocol/call_record_text.h"

#include "service/foundation/net_helpers.h"
#include "service/protocol/local_call.h"

#include <arpa/inet.h>
#include <iomanip>
#include <sstream>

namespace quorvex {
namespace {

constexpr const char* kCallTypeNames[] = {"AGENT_CALL", "PSTN_CALL", "CONFERENCE_CALL", "WEB_PSTN_CALL"};

// Indexed by call-party type + 1 (the first is type -1).
constexpr const char* kCallPartyNames[] = {
    "CallParty_UnKnown",      "CallParty_User",    "CallParty_Agent",
    "CallParty_VoiceGateWay", "CallParty_KeyWord", "CallParty_Department",
    "CallParty_WebPstnAgent", "CallParty_IVR",     "CallParty_CClient",
};

constexpr int kDeviceIdWidth = 25;
constexpr int kSeparatorWidth = 15;
constexpr char kSeparator[] = ", ";

template <size_t N>
std::string name_at(const char* const (&names)[N], int64_t index, const char* unknown)
{
    return index >= 0 && index < static_cast<int64_t>(N) ? names[index] : unknown;
}

}  // namespace

std::string call_type_name(int32_t type)
{
    return name_at(kCallTypeNames, type, "unknown call type");
}

// 0 and 1 share one text in the log.
std::string call_direction_name(int32_t direction)
{
    return direction == 0 || direction == 1 ? "OUTBOUND CALL" : "unknown call direction";
}

std::string call_party_name(int32_t type)
{
    return name_at(kCallPartyNames, static_cast<int64_t>(type) + 1, "unknown device type");
}

std::string local_call::to_string() const
{
    std::ostringstream out;
    out << "call id        :" << call_id_ << '\n'
        << "call trans id  :" << call_trans_id_ << '\n'
        << "call_type      :" << call_type_name(call_type_) << '\n'
        << "call direction :" << call_direction_name(call_direction_) << '\n'
        << "calling        :" << calling_ << '\n'
        << "called         :" << called_ << '\n'
        << "local          :" << local_device_ << '\n'
        << "remote         :" << remote_device_ << '\n'
        << "connections:" << '\n';

    out << std::left;
    for (const connection& c : connections_) {
        const call_device& d = c.device;
        out << "    conn:" << std::setw(kDeviceIdWidth) << d.id
            << std::setw(kSeparatorWidth) << kSeparator << d.name
            << std::setw(kSeparatorWidth) << kSeparator << call_party_name(d.type)
            << std::setw(kSeparatorWidth) << kSeparator << ip_to_string(d.ip)
            << std::setw(kSeparatorWidth) << kSeparator << ntohs(d.port) << '\n';
    }
    return out.str();
}

}  // namespace quorvex
