/*
 * Turns the numeric codes of a call into text, by bounds-checked table lookup or direct
 * comparison, so that an unexpected number gives fixed text and not a bad read.
 */
#include "service/protocol/call_record_text.h"

namespace quorvex {
namespace {

constexpr const char* kCallTypeNames[] = {"AGENT_CALL", "PSTN_CALL", "CONFERENCE_CALL", "WEB_PSTN_CALL"};

// Indexed by call-party type + 1 (the first is type -1).
constexpr const char* kCallPartyNames[] = {
    "CallParty_UnKnown",      "CallParty_User",    "CallParty_Agent",
    "CallParty_VoiceGateWay", "CallParty_KeyWord", "CallParty_Department",
    "CallParty_WebPstnAgent", "CallParty_IVR",     "CallParty_CClient",
};

template <size_t N>
std::string name_at(const char* const (&names)[N], int64_t index, const char* unknown)
{
    // N is deduced from the array, so the upper bound follows the table when a name is added.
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
    // Widening before the + 1 keeps INT32_MAX from overflowing; type -1 reads index 0 and type 7
    // the last, 8.
    return name_at(kCallPartyNames, static_cast<int64_t>(type) + 1, "unknown device type");
}

}  // namespace quorvex
