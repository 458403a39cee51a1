// MB/s of the reliable UDP's buffer cipher and of OpenSSL's AES-128-ECB on the same buffers: an
// ack (64 bytes), 1 KB, the largest data packet (1056) and a whole pool buffer (4096). The table
// code, kept for processors without the AES instructions, is measured beside them.
#include "service/foundation/public/AES.h"

#include "peer_ratio.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Sixteen bytes make this an AES-128 key, which is what EVP_aes_128_ecb expects; both ciphers are
// keyed with it, so a longer key would need another EVP cipher.
const uint8_t kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
// Each size is a whole number of 16-byte AES blocks (1056 is 66 of them), which the unpadded
// OpenSSL run depends on.
const int kSizes[] = {64, 1024, 1056, 4096};

// Fills the buffer with a fixed pattern, the same on each run: 7, 38, 69 and so on, wrapping
// modulo 256, so index 9 gives 286 - 256 = 30.
std::vector<uint8_t> input_of(int size)
{
    std::vector<uint8_t> in(static_cast<size_t>(size));
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 31 + 7);
    return in;
}

void BM_BufferCipher(benchmark::State& state, bool encipher, CRijndael::implementation which)
{
    const int size = static_cast<int>(state.range(0));
    const std::vector<uint8_t> in = input_of(size);
    std::vector<uint8_t> out(in.size());
    CRijndael cipher(which);
    // The key is set up before the timed loop, so the figures cover the buffer work alone.
    cipher.MakeKey(kKey, sizeof kKey);
    for (auto _ : state) {
        if (encipher) {
            benchmark::DoNotOptimize(encipher_buffer(cipher, in.data(), size, out.data()));
        } else {
            // The input is the plain pattern rather than real ciphertext; the block cipher does
            // the same work on it.
            decipher_buffer(cipher, in.data(), size, out.data());
        }
        // Makes the compiler treat the writes to out as observed, so it can't drop them as dead
        // stores.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

void BM_OpenSSL(benchmark::State& state, bool encipher)
{
    const int size = static_cast<int>(state.range(0));
    const std::vector<uint8_t> in = input_of(size);
    std::vector<uint8_t> out(in.size());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // ECB takes no IV and carries no chaining from block to block, so one initialised context
    // serves all iterations.
    EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, kKey, nullptr, encipher ? 1 : 0);
    // With padding on, deciphering would hold back the last block for a final call; with it off,
    // each update writes the full size.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    for (auto _ : state) {
        int written = 0;
        EVP_CipherUpdate(ctx, out.data(), &written, in.data(), size);
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

}  // namespace

int main(int argc, char** argv)
{
    // Each size's implementations one under the other.
    std::vector<peer_ratio::pairing> pairs;
    for (const bool encipher : {true, false}) {
        const std::string way = encipher ? "encipher" : "decipher";
        for (const int size : kSizes) {
            benchmark::RegisterBenchmark((way + "/CRijndael").c_str(), BM_BufferCipher, encipher,
                                         CRijndael::implementation::fastest)
                ->Arg(size)
                ->MinTime(0.2);
            benchmark::RegisterBenchmark((way + "/CRijndael_tables").c_str(), BM_BufferCipher, encipher,
                                         CRijndael::implementation::tables)
                ->Arg(size)
                ->MinTime(0.2);
            benchmark::RegisterBenchmark((way + "/OpenSSL").c_str(), BM_OpenSSL, encipher)->Arg(size)->MinTime(0.2);
        }
        // Pushed once per direction, outside the size loop, because the registered names are the
        // same for all four sizes; these strings must stay identical to those names.
        pairs.push_back({way + "/CRijndael", way + "/OpenSSL"});
        pairs.push_back({way + "/CRijndael_tables", way + "/OpenSSL"});
    }
    return peer_ratio::run(argc, argv, pairs);
}
