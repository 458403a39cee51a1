#pragma once
// A small UDP socket record of the media code: callers use its handle directly for sending and
// receiving, and close the handle themselves when they are done with it.

#include <cstdint>

namespace quorvex {

struct udp_socket {
    static constexpr int32_t kOpened = 0;
    static constexpr int32_t kAlreadyOpen = 1;
    static constexpr int32_t kSocketFailed = 3;       // creating or binding the socket failed
    static constexpr int32_t kNonBlockingFailed = 4;  // switching to non-blocking mode failed

    bool opened = false;
    int handle = -1;          // no socket until opened
    uint16_t local_port = 0;  // network order

    // A UDP socket bound to any local address and an ephemeral port of its own (no address reuse);
    // non-blocking unless blocking is true. Returns one of the codes above.
    int32_t open(bool blocking);
};

}  // namespace quorvex
