/*
 * Runs AES over whole 16-byte blocks with the processor's own instructions. Enciphering and
 * deciphering are two instantiations of one template, run, which loads the round keys once, takes
 * the blocks eight at a time and finishes the remainder singly. The cached answer of supported()
 * is the one thing kept between calls. Where the target is not x86, supported() answers false and
 * the block functions abort, so a caller must ask it first.
 */
#include "service/foundation/public/AES_ni.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

// Enables the instructions per function, so the rest of the program can be built without them. The
// small helpers carry it too, or the intrinsics could not be inlined into them.
#define AES_NI_TARGET __attribute__((target("aes,sse2")))

namespace {

constexpr int kBlock = 16;
constexpr int kMaxRounds = 14;
// Blocks in flight together: the instructions take several cycles each but start one per cycle.
constexpr size_t kLanes = 8;

AES_NI_TARGET inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

AES_NI_TARGET inline void store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

template <bool Encrypt>
AES_NI_TARGET inline __m128i middle_round(__m128i state, __m128i key)
{
    return Encrypt ? _mm_aesenc_si128(state, key) : _mm_aesdec_si128(state, key);
}

template <bool Encrypt>
AES_NI_TARGET inline __m128i last_round(__m128i state, __m128i key)
{
    return Encrypt ? _mm_aesenclast_si128(state, key) : _mm_aesdeclast_si128(state, key);
}

template <bool Encrypt>
AES_NI_TARGET void run(const uint8_t* round_keys, int rounds, const uint8_t* in, uint8_t* out, size_t blocks)
{
    // Holds 15 keys, enough for the 14 rounds of a 256-bit key plus the initial one; rounds must
    // not exceed 14.
    __m128i keys[kMaxRounds + 1];
    for (int r = 0; r <= rounds; ++r) keys[r] = load(round_keys + kBlock * r);

    size_t i = 0;
    // With 19 blocks this loop runs twice, for blocks 0 to 15, and the single loop below takes 16
    // to 18.
    for (; i + kLanes <= blocks; i += kLanes) {
        // Unrolled, so that the lanes stay in registers.
        __m128i s[kLanes];
#pragma GCC unroll 8
        // All eight lanes are read before one is stored, which is what lets out be the same buffer
        // as in.
        for (size_t b = 0; b < kLanes; ++b) s[b] = _mm_xor_si128(load(in + kBlock * (i + b)), keys[0]);
        for (int r = 1; r < rounds; ++r) {
            const __m128i key = keys[r];
#pragma GCC unroll 8
            for (size_t b = 0; b < kLanes; ++b) s[b] = middle_round<Encrypt>(s[b], key);
        }
#pragma GCC unroll 8
        for (size_t b = 0; b < kLanes; ++b) store(out + kBlock * (i + b), last_round<Encrypt>(s[b], keys[rounds]));
    }
    for (; i < blocks; ++i) {
        __m128i s = _mm_xor_si128(load(in + kBlock * i), keys[0]);
        for (int r = 1; r < rounds; ++r) s = middle_round<Encrypt>(s, keys[r]);
        store(out + kBlock * i, last_round<Encrypt>(s, keys[rounds]));
    }
}

}  // namespace

namespace aes_ni {

bool supported()
{
    static const bool has = __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse2");
    return has;
}

void encrypt_blocks(const uint8_t* round_keys, int rounds, const uint8_t* in, uint8_t* out, size_t blocks)
{
    run<true>(round_keys, rounds, in, out, blocks);
}

void decrypt_blocks(const uint8_t* round_keys, int rounds, const uint8_t* in, uint8_t* out, size_t blocks)
{
    run<false>(round_keys, rounds, in, out, blocks);
}

}  // namespace aes_ni

#else

#include <cstdlib>

// Other processors always take the table code.
namespace aes_ni {

bool supported() { return false; }

void encrypt_blocks(const uint8_t*, int, const uint8_t*, uint8_t*, size_t) { std::abort(); }

void decrypt_blocks(const uint8_t*, int, const uint8_t*, uint8_t*, size_t) { std::abort(); }

}  // namespace aes_ni

#endif
