// Any bytes as a datagram that reaches the reliable UDP's receiver, opened with the built-in key as
// the reliable-UDP thread opens it. What opens must describe a payload inside the datagram, and sealing
// its header and payload again must open to the same packet.

#include "fuzz/check.h"
#include "service/foundation/public/CreditUDPPacket.h"
#include "service/foundation/public/TransportKey.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <vector>

namespace {

CRijndael keyed_cipher()
{
    const quorvex::transport_key key = quorvex::default_transport_key();
    CRijndael cipher;
    cipher.MakeKey(key.data(), static_cast<int>(key.size()));
    return cipher;
}

auto fields(const CreditUDP::header& h)
{
    return std::tie(h.id, h.kind, h.send_count, h.max_sends, h.source_ip, h.source_port, h.dest_ip, h.dest_port,
                    h.length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > CreditUDP::kBufferSize) return -1;  // the receiver reads no longer datagram
    static const CRijndael cipher = keyed_cipher();

    std::vector<char> datagram(data, data + size);  // opened in place, as in the receive buffer
    CreditUDP::header h;
    const char* payload = nullptr;
    if (!CreditUDP::unseal(cipher, datagram.data(), static_cast<int>(size), h, payload)) return 0;
    fuzz_check(h.length >= 0 && payload == datagram.data() + CreditUDP::kHeaderSize &&
                   CreditUDP::kHeaderSize + static_cast<size_t>(h.length) <= size,
               "an opened payload lies inside the datagram");
    if (h.length > CreditUDP::kTransmitLimit) return 0;  // the service seals no longer payload

    char resealed[CreditUDP::kBufferSize];
    const int resealed_size = CreditUDP::seal(cipher, h, payload, h.length, resealed);
    CreditUDP::header again;
    const char* again_payload = nullptr;
    fuzz_check(CreditUDP::unseal(cipher, resealed, resealed_size, again, again_payload), "a sealed packet opens");
    fuzz_check(fields(again) == fields(h), "a sealed packet opens to its header");
    fuzz_check(std::memcmp(again_payload, payload, static_cast<size_t>(h.length)) == 0,
               "a sealed packet opens to its payload");
    return 0;
}
