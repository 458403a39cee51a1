#pragma once
// The TRACE lines the transports write for every message they send or receive. Heart beats and the
// polling messages that come and go every few seconds stay out of the log.

#include "service/protocol/SIPCCMessage.h"

#include <cstdint>
#include <string>

namespace quorvex {

// The name centred in 32 columns (the odd blank after it); a name of 32 or more is left as it is.
std::string centred_name(const std::string& name);

bool traced_when_sent(int32_t msg_class, int32_t msg_type);
bool traced_when_received(int32_t msg_class, int32_t msg_type);

// Address and port in network order. The sent message's line is followed by its text dump.
void trace_sent(const std::string& transport, const SIPCCMessage& message, uint32_t ip, uint16_t port);
void trace_received(const std::string& transport, int32_t msg_class, int32_t msg_type, uint32_t ip, uint16_t port);

}  // namespace quorvex
