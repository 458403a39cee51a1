#pragma once
// Fixed-size buffers of the reliable UDP. Received datagrams, acks, resets and queued payloads all
// use them, taken from a pool and given back instead of being allocated per datagram.

#include "service/foundation/public/CreditUDPPacket.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace CreditUDP {

class CMemoryBuffer {
public:
    static constexpr int kCapacity = kBufferSize;

    virtual ~CMemoryBuffer() = default;

    char data[kCapacity];
    int length = 0;  // bytes used
};

// A buffer with the peer it came from or goes to, both in network order.
class CSocketMemoryBuffer : public CMemoryBuffer {
public:
    uint32_t ip = 0;
    uint16_t port = 0;
};

using buffer_ptr = std::unique_ptr<CSocketMemoryBuffer>;

// Never shrinks; a buffer is made when none is free.
class buffer_pool {
public:
    buffer_ptr take();
    void give(buffer_ptr buffer);

private:
    std::mutex mutex_;
    std::vector<buffer_ptr> free_;
};

}  // namespace CreditUDP
