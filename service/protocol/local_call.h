#pragma once
// The agent's record of one call and its parties, as far as the call record text reads it.

#include <cstdint>
#include <string>
#include <vector>

namespace quorvex {

// The device of one party of a call.
struct call_device {
    std::string id;  // the party's id or number
    std::string name;
    int32_t type = -1;   // call-party type, -1 (unknown) to 7
    uint32_t ip = 0;     // network order
    uint16_t port = 0;   // network order
};

// One party of a call.
struct connection {
    call_device device;
};

struct local_call {
    std::string call_id_;
    std::string call_trans_id_;
    int32_t call_type_ = -1;  // 0 between agents, 1 outside, 2 conference, 3 web-PSTN
    int32_t call_direction_ = -1;
    std::string calling_;
    std::string called_;
    std::string local_device_;
    std::string remote_device_;
    std::vector<connection> connections_;  // one per party, in order

    // The call as lines of text for the log; every line ends with a line feed.
    std::string to_string() const;
};

}  // namespace quorvex
