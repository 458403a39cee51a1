/*
 * Keeps the parties of one call as a list of connections and answers questions about them. The
 * local and remote devices are not stored apart: their texts are looked up in the list on each
 * request, so they follow changes to it. The rest derives the call's direction, reads attributes
 * and renders the call for the log.
 */
#include "service/session/local_call.h"

#include "service/foundation/Logging.h"
#include "service/foundation/net_helpers.h"
#include "service/protocol/call_record_text.h"

#include <arpa/inet.h>
#include <algorithm>
#include <iomanip>
#include <sstream>

namespace quorvex {
namespace {

constexpr int kDeviceIdWidth = 25;
constexpr int kSeparatorWidth = 15;
constexpr char kSeparator[] = ", ";

}  // namespace

local_call::~local_call() { LOG_TRACE << "local_call destroyed"; }

connection make_connection(const std::string& call_id, const std::string& party_id, int32_t device_type, int32_t role)
{
    connection c;
    c.call_key = call_id;
    c.party_id = party_id;
    c.device.id = party_id;
    c.device.type = device_type;
    c.role = role;
    return c;
}

// Returns the first match, or null. The pointer leads into the list itself, so do not keep it
// across an insertion or removal.
connection* local_call::find_connection(const std::string& text)
{
    for (connection& c : connections) {
        if (c.matches(text)) return &c;
    }
    return nullptr;
}

// Removes every connection that matches, not just the first; no match leaves the list as it was.
void local_call::remove_connection(const std::string& text)
{
    connections.erase(std::remove_if(connections.begin(), connections.end(),
                                     [&](const connection& c) { return c.matches(text); }),
                      connections.end());
}

call_device* local_call::get_local_device()
{
    connection* c = find_connection(local);
    return c != nullptr ? &c->device : nullptr;
}

call_device* local_call::get_remote_device()
{
    connection* c = find_connection(remote);
    return c != nullptr ? &c->device : nullptr;
}

int32_t local_call::get_direction_kind() const
{
    // The call type outranks the direction: a call between agents is reported as such even when
    // direction is non-zero.
    if (call_type == AGENT_CALL) return kBetweenAgents;
    return direction != 0 ? kOutbound : kInbound;
}

std::string local_call::get_value(const std::string& key) const
{
    const auto it = attributes.find(key);
    if (it == attributes.end() || !it->second.has_value()) return std::string();
    // A missing key or an empty value gives an empty string, but a value of another type makes
    // any_cast throw, so read only string attributes through here.
    return std::any_cast<std::string>(it->second);
}

std::string local_call::to_string() const
{
    std::ostringstream out;
    out << "call id        :" << call_id << '\n'
        << "call trans id  :" << call_trans_id << '\n'
        << "call_type      :" << call_type_name(call_type) << '\n'
        << "call direction :" << call_direction_name(direction) << '\n'
        << "calling        :" << calling << '\n'
        << "called         :" << called << '\n'
        << "local          :" << local << '\n'
        << "remote         :" << remote << '\n'
        << "connections:" << '\n';

    // Left alignment stays in force for the stream, while setw covers only the next item and so is
    // repeated. An id is padded to 25 characters and each separator to 15, a comma and 14 blanks;
    // longer texts are not cut.
    out << std::left;
    for (const connection& c : connections) {
        const call_device& d = c.device;
        out << "    conn:" << std::setw(kDeviceIdWidth) << d.id << std::setw(kSeparatorWidth) << kSeparator << d.name
            << std::setw(kSeparatorWidth) << kSeparator << call_party_name(d.type) << std::setw(kSeparatorWidth)
            << kSeparator << ip_to_string(d.ip) << std::setw(kSeparatorWidth) << kSeparator << ntohs(d.port) << '\n';
    }
    return out.str();
}

}  // namespace quorvex
