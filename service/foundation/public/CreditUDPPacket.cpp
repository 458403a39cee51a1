/*
 * Turns a header and body into an enciphered datagram and back, in the caller's buffer. seal lays
 * out the header at fixed offsets, adds the body, enciphers both in place and appends the plain
 * length. unseal checks that length before deciphering, then the magic and the header's own length
 * field. write_header and read_header share the offsets, and both ends of a connection must agree
 * on them.
 */
#include "service/foundation/public/CreditUDPPacket.h"

#include <cstring>

namespace CreditUDP {
namespace {

constexpr int kIdOffset = 16;
constexpr int kKindOffset = 20;
constexpr int kSendCountOffset = 24;
constexpr int kMaxSendsOffset = 28;
constexpr int kSourceIpOffset = 32;
constexpr int kSourcePortOffset = 36;
constexpr int kDestIpOffset = 40;
constexpr int kDestPortOffset = 44;
constexpr int kLengthOffset = 48;
constexpr int kBlock = CRijndael::kBlockSize;
// A sender pads less than one block, so the plain length lies within the last block.
constexpr int kMaxPadding = kBlock - 1;

void put_int32(char* out, int32_t value)
{
    // Shifting gives the same byte order on every host: 0x0102 is written as 02 01 00 00.
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(v >> (8 * i));
}

int32_t get_int32(const char* in)
{
    uint32_t v = 0;
    // Going through uint8_t keeps a byte of 0x80 or more from sign-extending over the higher ones.
    for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(in[i])} << (8 * i);
    return static_cast<int32_t>(v);
}

void write_header(const header& h, char* out)
{
    // Clears the gaps after the magic (bytes 13 to 15) and after each port, which would otherwise
    // carry old bytes of a reused buffer.
    std::memset(out, 0, kHeaderSize);
    std::memcpy(out, kMagic, kMagicCompared);
    put_int32(out + kIdOffset, h.id);
    put_int32(out + kKindOffset, h.kind);
    put_int32(out + kSendCountOffset, h.send_count);
    put_int32(out + kMaxSendsOffset, h.max_sends);
    std::memcpy(out + kSourceIpOffset, &h.source_ip, sizeof h.source_ip);
    std::memcpy(out + kSourcePortOffset, &h.source_port, sizeof h.source_port);
    std::memcpy(out + kDestIpOffset, &h.dest_ip, sizeof h.dest_ip);
    std::memcpy(out + kDestPortOffset, &h.dest_port, sizeof h.dest_port);
    put_int32(out + kLengthOffset, h.length);
}

void read_header(const char* in, header& h)
{
    h.id = get_int32(in + kIdOffset);
    h.kind = get_int32(in + kKindOffset);
    h.send_count = get_int32(in + kSendCountOffset);
    h.max_sends = get_int32(in + kMaxSendsOffset);
    std::memcpy(&h.source_ip, in + kSourceIpOffset, sizeof h.source_ip);
    std::memcpy(&h.source_port, in + kSourcePortOffset, sizeof h.source_port);
    std::memcpy(&h.dest_ip, in + kDestIpOffset, sizeof h.dest_ip);
    std::memcpy(&h.dest_port, in + kDestPortOffset, sizeof h.dest_port);
    h.length = get_int32(in + kLengthOffset);
}

}  // namespace

// The body may be at most 4028 bytes: with the header that makes 4080, or 4082 with the trailer.
// One byte more pads to 4096 and leaves no room for the trailer.
int seal(const CRijndael& cipher, const header& h, const char* body, int body_length, char* out)
{
    write_header(h, out);
    if (body) {
        std::memcpy(out + kHeaderSize, body, static_cast<size_t>(body_length));
    } else {
        std::memset(out + kHeaderSize, 0, static_cast<size_t>(body_length));
    }
    const int plain_length = kHeaderSize + body_length;
    // A 100-byte body gives 152 plain bytes, enciphered to 160; the trailer is 98 00 and the
    // datagram 162 bytes.
    const int size = encipher_buffer(cipher, out, plain_length, out);
    out[size] = static_cast<char>(plain_length & 0xFF);
    out[size + 1] = static_cast<char>((plain_length >> 8) & 0xFF);
    return size + kTrailerSize;
}

bool unseal(const CRijndael& cipher, char* datagram, int size, header& h, const char*& payload)
{
    if (size < kTrailerSize) return false;
    const int ciphered = size - kTrailerSize;
    const auto plain_length = static_cast<int16_t>(static_cast<uint8_t>(datagram[ciphered]) |
                                                   (static_cast<uint8_t>(datagram[ciphered + 1]) << 8));
    // For those 162 bytes ciphered is 160, so plain lengths from 145 to 160 pass.
    if (plain_length > ciphered || plain_length < ciphered - kMaxPadding) return false;
    // A trailing partial block is not deciphered, so the plain bytes must end before it: with
    // ciphered 170, a length of 165 is refused because only 160 bytes are deciphered.
    if (plain_length > ciphered / kBlock * kBlock) return false;

    decipher_buffer(cipher, datagram, ciphered, datagram);
    // The length test comes first, which also drops a negative plain length that passed the checks
    // above on a tiny datagram.
    if (plain_length < kMagicCompared || std::memcmp(datagram, kMagic, kMagicCompared) != 0) return false;
    if (plain_length < kHeaderSize) return false;

    read_header(datagram, h);
    // The cast makes a negative length huge, so one comparison refuses both ends. h is already
    // filled by now, so its contents mean nothing when false is returned.
    if (static_cast<uint32_t>(h.length) > kMaxLengthField) return false;
    // Spare plain bytes are allowed, as a reset has four behind a length of 0.
    if (h.length > plain_length - kHeaderSize) return false;
    // Points into the datagram itself, so the payload lasts only as long as that buffer.
    payload = datagram + kHeaderSize;
    return true;
}

}  // namespace CreditUDP
