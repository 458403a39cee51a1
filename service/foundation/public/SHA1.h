#pragma once
// SHA-1 (FIPS 180-1) in the reset / input / result form. Misuse and an over-long message are
// reported only through corrupted(), which the caller checks after input.

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvex {

class sha1 {
public:
    using digest = std::array<uint8_t, 20>;

    sha1() { reset(); }

    void reset();
    void input(const void* data, size_t length);
    // Pads and finishes the message on the first call; the five hash words, most significant byte first.
    digest result();
    bool corrupted() const { return corrupted_; }

private:
    void process_block();
    void pad();

    uint32_t hash_[5];
    uint32_t length_low_;  // message length in bits
    uint32_t length_high_;
    uint8_t block_[64];
    int block_index_;
    bool computed_;
    bool corrupted_;
};

}  // namespace quorvex
