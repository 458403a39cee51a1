#pragma once
// The reliable UDP's packet: a 52-byte header and the payload, enciphered whole with the buffer
// cipher and followed by the plain length as uint16 little-endian. Integers are little-endian;
// addresses and ports are kept as they are held, in network order.

#include "service/foundation/public/AES.h"

#include <cstdint>

namespace CreditUDP {

constexpr char kMagic[] = "CreditUDP0001";
constexpr int kMagicCompared = 13;
constexpr int kHeaderSize = 52;
constexpr int kResetBodySize = 4;  // a reset carries four zero bytes after its header
constexpr int kTrailerSize = 2;
constexpr int kBufferSize = 4096;  // pool buffers, and the largest datagram read
constexpr uint32_t kMaxLengthField = 4100;
constexpr int kTransmitLimit = 1000;  // payloads over this never go on the wire
constexpr char kKeepAlive[] = "HartPack";
constexpr int kKeepAliveSize = 8;

enum packet_kind : int32_t { kind_data = 0, kind_ack = 1, kind_reset = 2 };

struct header {
    int32_t id = 0;
    int32_t kind = kind_data;
    int32_t send_count = 0;  // earlier transmissions of this packet
    int32_t max_sends = 0;   // 0 or less: no limit
    uint32_t source_ip = 0;
    uint16_t source_port = 0;
    uint32_t dest_ip = 0;
    uint16_t dest_port = 0;
    int32_t length = 0;  // payload length
};

// Writes the datagram of header + body into out (kBufferSize bytes) and returns its size. The
// header's length field is written as given; a null body stands for zeros.
int seal(const CRijndael& cipher, const header& h, const char* body, int body_length, char* out);

// Checks and deciphers a datagram in place. False when it must be dropped: a bad trailer, a plain
// length beyond the deciphered blocks, no magic, shorter than a header, or a length field over
// 4100 or past the plain bytes. Otherwise fills h and points payload at h.length bytes.
bool unseal(const CRijndael& cipher, char* datagram, int size, header& h, const char*& payload);

}  // namespace CreditUDP
