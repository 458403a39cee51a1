/*
 * Checks the sealed datagram format byte by byte, with no socket involved. A header and payload
 * are sealed into one shared buffer, some tests then alter the trailer or the bytes, and unseal
 * must accept or drop the result. Unsealing deciphers in place, so a buffer that has been opened
 * is spent and must be sealed again before the next try.
 */
#include "service/foundation/public/CreditUDPPacket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <string>

namespace {

using namespace CreditUDP;

class Datagram : public ::testing::Test {
protected:
    Datagram()
    {
        const uint8_t key[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
        cipher.MakeKey(key, sizeof key);
    }

    // length_field goes into the header as given, apart from the real payload size, so that a test
    // can seal a header that misstates its payload.
    int seal_data(const std::string& payload, int32_t length_field)
    {
        header h;
        h.id = 7;
        h.kind = kind_data;
        h.send_count = 2;
        h.max_sends = 10;
        h.dest_ip = inet_addr("127.0.0.5");
        h.dest_port = htons(4000);
        h.length = length_field;
        return seal(cipher, h, payload.data(), static_cast<int>(payload.size()), buffer);
    }

    // The last two bytes carry the plain length, low byte first: 63 is stored as 63, 0.
    void set_trailer(int size, int plain_length)
    {
        buffer[size - 2] = static_cast<char>(plain_length & 0xFF);
        buffer[size - 1] = static_cast<char>(plain_length >> 8);
    }

    bool opens(int size)
    {
        const char* payload = nullptr;
        return unseal(cipher, buffer, size, opened, payload);
    }

    CRijndael cipher;
    char buffer[kBufferSize] = {};
    header opened;
};

TEST_F(Datagram, DataRoundTrips)
{
    const std::string payload = "hello, peer";
    const int size = seal_data(payload, static_cast<int32_t>(payload.size()));
    EXPECT_EQ(size, 64 + 2);  // 52 + 11 bytes rounded up to blocks, and the trailer
    EXPECT_EQ(static_cast<uint8_t>(buffer[64]), 63);
    EXPECT_EQ(buffer[65], 0);

    const char* out = nullptr;
    ASSERT_TRUE(unseal(cipher, buffer, size, opened, out));
    EXPECT_EQ(std::string(buffer, 13), "CreditUDP0001");
    EXPECT_EQ(opened.id, 7);
    EXPECT_EQ(opened.kind, kind_data);
    EXPECT_EQ(opened.send_count, 2);
    EXPECT_EQ(opened.max_sends, 10);
    EXPECT_EQ(opened.source_ip, 0u);
    EXPECT_EQ(opened.dest_ip, inet_addr("127.0.0.5"));
    EXPECT_EQ(opened.dest_port, htons(4000));
    EXPECT_EQ(std::string(out, static_cast<size_t>(opened.length)), payload);
}

TEST_F(Datagram, LittleEndianIntegersAtTheirOffsets)
{
    header h;
    h.id = 0x01020304;
    h.kind = kind_ack;
    h.length = 0;
    const int size = seal(cipher, h, nullptr, 0, buffer);
    decipher_buffer(cipher, buffer, size - 2, buffer);
    // The magic takes bytes 0 to 12 and id starts at 16, so byte 13 lies in the gap between them
    // and must be zero.
    EXPECT_EQ(buffer[13], 0);
    EXPECT_EQ(std::string(buffer + 16, 4), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(buffer[20], 1);
}

// 64 enciphered bytes and the trailer: 49 to 64 pass the trailer check, and the plain bytes must
// then still hold a whole header.
TEST_F(Datagram, TrailerOfASixtySixByteDatagram)
{
    struct {
        int trailer;
        bool opens;
    } const cases[] = {{48, false}, {49, false}, {51, false}, {52, true}, {56, true}, {64, true}, {65, false}};
    for (const auto& c : cases) {
        // Sealed anew for each case, with 52 plain bytes of header and no payload. A trailer of 48
        // would need three blocks, not four; 49 and 51 need four but fall short of the header; 65
        // exceeds the 64 bytes present.
        const int size = seal_data("", 0);
        ASSERT_EQ(size, 66);
        set_trailer(size, c.trailer);
        EXPECT_EQ(opens(size), c.opens) << c.trailer;
    }
}

TEST_F(Datagram, ResetIsHeaderAndFourZeroBytes)
{
    header h;
    h.kind = kind_reset;
    const int size = seal(cipher, h, nullptr, kResetBodySize, buffer);
    EXPECT_EQ(size, 66);
    EXPECT_EQ(static_cast<uint8_t>(buffer[64]), 56);
    EXPECT_TRUE(opens(size));
    EXPECT_EQ(opened.kind, kind_reset);
    EXPECT_EQ(opened.length, 0);
}

TEST_F(Datagram, ForgedOrDamagedDatagramsAreDropped)
{
    EXPECT_FALSE(opens(0));
    EXPECT_FALSE(opens(1));

    std::memcpy(buffer, kKeepAlive, kKeepAliveSize);
    EXPECT_FALSE(opens(kKeepAliveSize));

    int size = seal_data("x", 1);
    CRijndael other;
    const uint8_t other_key[16] = {};
    other.MakeKey(other_key, sizeof other_key);
    const char* payload = nullptr;
    EXPECT_FALSE(unseal(other, buffer, size, opened, payload)) << "wrong key, no magic";

    // Ten payload bytes make 62 plain bytes in 64 enciphered ones. A length of 11 would end at 63,
    // inside the deciphered padding, and must still be dropped because the limit is the plain
    // length.
    struct {
        const char* what;
        std::string payload;
        int32_t length_field;
    } const bad_lengths[] = {
        {"length over 4100", std::string(10, 'p'), 4101},
        {"length past the plain bytes", std::string(10, 'p'), 11},
        {"negative length", std::string(10, 'p'), -1},
    };
    for (const auto& c : bad_lengths) {
        size = seal_data(c.payload, c.length_field);
        EXPECT_FALSE(opens(size)) << c.what;
    }
}

TEST_F(Datagram, PlainLengthBeyondTheDecipheredBlocksIsDropped)
{
    int size = seal_data(std::string(12, 'p'), 12);  // 64 enciphered bytes
    ASSERT_EQ(size, 66);
    // Four stray bytes between the blocks and the trailer: 68 bytes that are not whole blocks.
    buffer[68] = buffer[64];
    buffer[69] = buffer[65];
    std::memset(buffer + 64, 'z', 4);
    size = 70;
    set_trailer(size, 64);
    EXPECT_TRUE(opens(size));

    // Of the 68 bytes before the trailer only 64 form whole blocks. A plain length of 66 fits the
    // 68 but would take in two bytes that were never deciphered.
    seal_data(std::string(12, 'p'), 12);
    std::memset(buffer + 64, 'z', 4);
    set_trailer(size, 66);
    EXPECT_FALSE(opens(size));
}

TEST_F(Datagram, MagicWithoutAWholeHeaderIsDropped)
{
    // 32 bytes are two whole blocks and the trailer agrees with them, so it is the missing rest of
    // the 52-byte header that must get this dropped.
    char plain[32];
    std::memset(plain, 0, sizeof plain);
    std::memcpy(plain, kMagic, kMagicCompared);
    const int enciphered = encipher_buffer(cipher, plain, 32, buffer);
    set_trailer(enciphered + 2, 32);
    EXPECT_FALSE(opens(enciphered + 2));
}

}  // namespace
