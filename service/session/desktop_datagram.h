#pragma once
// One answer or event for the agent-panel control, laid out in a fixed 4096-byte buffer: the head
// (class, id, name and its NUL), then the values in the order the receiver reads them. A piece that
// would not fit is refused, and so is the whole datagram: nothing is ever written past the buffer.

#include "service/protocol/wire_io.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvex {

class desktop_datagram {
public:
    static constexpr size_t kCapacity = 4096;

    desktop_datagram(int32_t msg_class, int32_t id, const std::string& name);

    desktop_datagram& int32(int32_t value);
    desktop_datagram& int16(int16_t value);
    desktop_datagram& byte(uint8_t value);
    desktop_datagram& text(const std::string& value);  // the bytes up to the first NUL, then a NUL

    bool complete() const { return complete_; }  // false once a piece did not fit
    const char* data() const { return buffer_.data(); }
    int32_t size() const { return static_cast<int32_t>(kCapacity - writer_.room()); }

private:
    bool fits(size_t n);

    std::array<char, kCapacity> buffer_{};
    wire::writer writer_{buffer_.data(), kCapacity};
    bool complete_ = true;
};

}  // namespace quorvex
