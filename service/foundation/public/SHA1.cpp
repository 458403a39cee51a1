/*
 * Computes a SHA-1 digest from a message given in pieces of any size. input() gathers bytes in a
 * 64-byte block and hands each full block to process_block(), which folds it into the five hash
 * words; result() pads the last block and reads those words out. After result(), reset() must come
 * before further input.
 */
#include "service/foundation/public/SHA1.h"

namespace quorvex {
namespace {

// n must be 1 to 31, as a shift by 32 is undefined; the callers use 1, 5 and 30.
uint32_t rotate_left(uint32_t w, int n) { return (w << n) | (w >> (32 - n)); }

constexpr int kLengthOffset = 56;  // the bit length fills the last eight bytes of the final block

}  // namespace

void sha1::reset()
{
    hash_[0] = 0x67452301;
    hash_[1] = 0xEFCDAB89;
    hash_[2] = 0x98BADCFE;
    hash_[3] = 0x10325476;
    hash_[4] = 0xC3D2E1F0;
    length_low_ = 0;
    length_high_ = 0;
    block_index_ = 0;
    computed_ = false;
    corrupted_ = false;
}

void sha1::input(const void* data, size_t length)
{
    if (length == 0) return;
    if (computed_ || corrupted_) {
        corrupted_ = true;
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length && !corrupted_; ++i) {
        block_[block_index_++] = bytes[i];
        length_low_ += 8;
        // The low word grows in steps of 8, so it hits 0 exactly, after 2^29 bytes, and carries
        // into the high word.
        if (length_low_ == 0 && ++length_high_ == 0) corrupted_ = true;
        if (block_index_ == 64) process_block();
    }
}

sha1::digest sha1::result()
{
    if (!computed_) {
        pad();
        computed_ = true;
    }
    digest out{};
    for (int i = 0; i < 20; ++i) out[i] = static_cast<uint8_t>(hash_[i / 4] >> (24 - 8 * (i % 4)));
    return out;
}

void sha1::pad()
{
    block_[block_index_++] = 0x80;
    // A 55-byte tail leaves the index at 56 and the length still fits; with 56 bytes it is 57, so
    // the length goes into an extra block.
    if (block_index_ > kLengthOffset) {
        while (block_index_ < 64) block_[block_index_++] = 0;
        process_block();
    }
    while (block_index_ < kLengthOffset) block_[block_index_++] = 0;
    for (int i = 0; i < 4; ++i) {
        block_[kLengthOffset + i] = static_cast<uint8_t>(length_high_ >> (24 - 8 * i));
        block_[kLengthOffset + 4 + i] = static_cast<uint8_t>(length_low_ >> (24 - 8 * i));
    }
    process_block();
}

void sha1::process_block()
{
    static const uint32_t k[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        // Built by shifts, so the host's byte order does not matter.
        w[t] = (uint32_t{block_[4 * t]} << 24) | (uint32_t{block_[4 * t + 1]} << 16) |
               (uint32_t{block_[4 * t + 2]} << 8) | uint32_t{block_[4 * t + 3]};
    }
    for (int t = 16; t < 80; ++t) w[t] = rotate_left(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = hash_[0], b = hash_[1], c = hash_[2], d = hash_[3], e = hash_[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f;
        if (t < 20) {
            f = (b & c) | (~b & d);
        } else if (t < 40 || t >= 60) {
            f = b ^ c ^ d;
        } else {
            f = (b & c) | (b & d) | (c & d);
        }
        const uint32_t temp = rotate_left(a, 5) + f + e + w[t] + k[t / 20];
        e = d;
        d = c;
        c = rotate_left(b, 30);
        b = a;
        a = temp;
    }
    hash_[0] += a;
    hash_[1] += b;
    hash_[2] += c;
    hash_[3] += d;
    hash_[4] += e;
    // input() and pad() both rely on the index starting again at 0 here.
    block_index_ = 0;
}

}  // namespace quorvex
