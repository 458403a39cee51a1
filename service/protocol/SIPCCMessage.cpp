/*
 * Forwards int_to_string to int_to_text, keeping net_helpers.h out of the message headers.
 */
#include "service/protocol/SIPCCMessage.h"

#include "service/foundation/net_helpers.h"

namespace quorvex {

std::string int_to_string(int32_t value) { return int_to_text(value); }

}  // namespace quorvex
