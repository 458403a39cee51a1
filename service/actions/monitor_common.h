#pragma once
// What both sides of a listen-in share.

#include "service/protocol/conf.h"

#include <cstdint>

namespace quorvex {

// This machine's address toward the ACD, network order; INADDR_NONE when none is found.
uint32_t local_address_toward_acd(const conf& c);

}  // namespace quorvex
