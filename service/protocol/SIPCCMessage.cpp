#include "service/protocol/SIPCCMessage.h"

#include <cstdio>

namespace quorvex {

std::string int_to_string(int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

}  // namespace quorvex
