#include "service/foundation/public/CreditUDPPacket.h"

#include "service/foundation/byte_order.h"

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

void write_header(const header& h, char* out)
{
    std::memset(out, 0, kHeaderSize);
    std::memcpy(out, kMagic, kMagicCompared);
    quorvex::put_le32(out + kIdOffset, static_cast<uint32_t>(h.id));
    quorvex::put_le32(out + kKindOffset, static_cast<uint32_t>(h.kind));
    quorvex::put_le32(out + kSendCountOffset, static_cast<uint32_t>(h.send_count));
    quorvex::put_le32(out + kMaxSendsOffset, static_cast<uint32_t>(h.max_sends));
    std::memcpy(out + kSourceIpOffset, &h.source_ip, sizeof h.source_ip);
    std::memcpy(out + kSourcePortOffset, &h.source_port, sizeof h.source_port);
    std::memcpy(out + kDestIpOffset, &h.dest_ip, sizeof h.dest_ip);
    std::memcpy(out + kDestPortOffset, &h.dest_port, sizeof h.dest_port);
    quorvex::put_le32(out + kLengthOffset, static_cast<uint32_t>(h.length));
}

void read_header(const char* in, header& h)
{
    h.id = static_cast<int32_t>(quorvex::get_le32(in + kIdOffset));
    h.kind = static_cast<int32_t>(quorvex::get_le32(in + kKindOffset));
    h.send_count = static_cast<int32_t>(quorvex::get_le32(in + kSendCountOffset));
    h.max_sends = static_cast<int32_t>(quorvex::get_le32(in + kMaxSendsOffset));
    std::memcpy(&h.source_ip, in + kSourceIpOffset, sizeof h.source_ip);
    std::memcpy(&h.source_port, in + kSourcePortOffset, sizeof h.source_port);
    std::memcpy(&h.dest_ip, in + kDestIpOffset, sizeof h.dest_ip);
    std::memcpy(&h.dest_port, in + kDestPortOffset, sizeof h.dest_port);
    h.length = static_cast<int32_t>(quorvex::get_le32(in + kLengthOffset));
}

}  // namespace

int seal(const CRijndael& cipher, const header& h, const char* body, int body_length, char* out)
{
    write_header(h, out);
    if (body) {
        std::memcpy(out + kHeaderSize, body, static_cast<size_t>(body_length));
    } else {
        std::memset(out + kHeaderSize, 0, static_cast<size_t>(body_length));
    }
    const int plain_length = kHeaderSize + body_length;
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
    if (plain_length > ciphered || plain_length < ciphered - kMaxPadding) return false;
    if (plain_length > ciphered / kBlock * kBlock) return false;

    decipher_buffer(cipher, datagram, ciphered, datagram);
    if (plain_length < kMagicCompared || std::memcmp(datagram, kMagic, kMagicCompared) != 0) return false;
    if (plain_length < kHeaderSize) return false;

    read_header(datagram, h);
    if (static_cast<uint32_t>(h.length) > kMaxLengthField) return false;
    if (h.length > plain_length - kHeaderSize) return false;
    payload = datagram + kHeaderSize;
    return true;
}

}  // namespace CreditUDP
