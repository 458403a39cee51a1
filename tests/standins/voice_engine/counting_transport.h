#pragma once
// A transport that only counts the packets a channel sends.

#include <atomic>
#include <cstddef>

#include "standins/voice_engine/common_types.h"

namespace voe_test {

struct counting_transport : webrtc::Transport {
  std::atomic<int> packets{0};
  int SendPacket(int, const void*, size_t len) override {
    ++packets;
    return static_cast<int>(len);
  }
  int SendRTCPPacket(int, const void*, size_t) override { return 0; }
};

}  // namespace voe_test
