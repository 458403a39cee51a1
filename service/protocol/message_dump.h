#pragma once
// The multi-line log text of a message.

#include "service/protocol/SIPCCMessage.h"

#include <string>

namespace quorvex {

// The message's dump (its own Dump()) when its type has a dump, otherwise the empty text. The type
// alone decides, whatever the message's class: a class that shares another's codec under a type
// that has no dump gives nothing. Types the service's classes do not carry dump through the
// classes of foreign_dumps.h.
std::string message_to_string(const SIPCCMessage& message);

}  // namespace quorvex
