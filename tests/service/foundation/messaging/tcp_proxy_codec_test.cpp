/*
 * Checks the codec that wraps payloads in 20-byte proxy headers and cuts a TCP byte stream back
 * into frames. The fixture collects encoded bytes in a string and decoded frames in a list, so a
 * test feeds pieces of a known frame and looks at what came out. Partial input is kept between
 * decode calls. After a broken header the codec reports one error and stays silent until reset().
 */
#include "service/foundation/messaging/tcp_proxy_codec.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

namespace {

using quorvex::tcp_proxy_codec;

// One call of the frame handler. The error flag is set when the data pointer is null and the
// length is kErrorLength; the payload is then empty.
struct frame_seen {
    bool error;
    std::string payload;
    uint32_t ip;
    uint16_t port;
};

class TcpProxyCodec : public ::testing::Test {
protected:
    std::vector<frame_seen> frames;
    std::string written;
    tcp_proxy_codec codec{[this](const char* data, uint32_t length, uint32_t ip,
                                 uint16_t port) {
                              if (!data) {
                                  frames.push_back({length == tcp_proxy_codec::kErrorLength, "", ip, port});
                                  return;
                              }
                              frames.push_back({false, std::string(data, length), ip, port});
                          },
                          [this](const char* data, size_t length) {
                              written.append(data, length);
                              return true;
                          }};

    void feed(const std::string& bytes) { codec.decode(bytes.data(), bytes.size()); }
};

// "proxyrsp", 10.0.0.1, port 0x1F90 (8080), two unused bytes, length 3, "abc".
const std::string kFrame("proxyrsp" "\x0A\x00\x00\x01" "\x1F\x90" "\x00\x00" "\x03\x00\x00\x00" "abc", 23);

TEST_F(TcpProxyCodec, EncodesTheDestinationAndLengthBeforeThePayload)
{
    // The header is 8 bytes of magic, 4 of address, 2 of port, 2 unused and 4 of length. Address
    // and port go out in network order as passed, while the length is little-endian.
    EXPECT_TRUE(codec.encode("abc", 3, inet_addr("10.0.0.1"), htons(8080)));
    std::string expected = kFrame;
    expected.replace(0, 8, "proxysnd");
    EXPECT_EQ(written, expected);

    written.clear();
    const std::string big(70000, 'x');
    codec.encode(big.data(), static_cast<uint32_t>(big.size()), 0, 0);
    EXPECT_EQ(written.size(), 20 + big.size());
    // 70000 is 0x00011170, so the length bytes are 70 11 01 00. Encoding takes this size, although
    // decoding refuses a length of 65537.
    EXPECT_EQ(written.substr(16, 4), std::string("\x70\x11\x01\x00", 4));
}

TEST_F(TcpProxyCodec, HandsOnFramesOnlyWhenComplete)
{
    // Stops one byte short of the header, then at 22 of 23 bytes, one short of the payload. The
    // third piece completes that frame, brings a whole one and starts another with 5 bytes, which
    // must be kept for the last feed.
    feed(kFrame.substr(0, 19));
    EXPECT_TRUE(frames.empty());
    feed(kFrame.substr(19, 3));
    EXPECT_TRUE(frames.empty());
    feed(kFrame.substr(22) + kFrame + kFrame.substr(0, 5));
    ASSERT_EQ(frames.size(), 2u);
    for (const frame_seen& f : frames) {
        EXPECT_FALSE(f.error);
        EXPECT_EQ(f.payload, "abc");
        EXPECT_EQ(f.ip, inet_addr("10.0.0.1"));
        EXPECT_EQ(f.port, htons(8080));
    }
    feed(kFrame.substr(5));
    EXPECT_EQ(frames.size(), 3u);
}

TEST_F(TcpProxyCodec, BrokenHeaderIsOneErrorAndNothingAfterIt)
{
    std::string too_long = kFrame;
    too_long.replace(16, 4, std::string("\x01\x00\x01\x00", 4));  // 65537 bytes
    for (const std::string& broken : {std::string("proxyrsq") + kFrame.substr(8), too_long}) {
        frames.clear();
        codec.reset();
        // The good frame in front is still delivered. Neither the frame behind the broken one in
        // the same chunk nor the one in the next feed may appear, which leaves two entries.
        feed(kFrame + broken + kFrame);
        feed(kFrame);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_FALSE(frames[0].error);
        EXPECT_TRUE(frames[1].error);
        EXPECT_EQ(frames[1].ip, tcp_proxy_codec::kErrorIp);
        EXPECT_EQ(frames[1].port, tcp_proxy_codec::kErrorPort);
    }
    codec.reset();
    feed(kFrame);
    EXPECT_EQ(frames.size(), 3u) << "a reset codec decodes again";
}

TEST_F(TcpProxyCodec, HaltInsideTheHandlerDropsTheRest)
{
    tcp_proxy_codec* self = nullptr;
    int seen = 0;
    tcp_proxy_codec halting([&](const char*, uint32_t, uint32_t, uint16_t) {
                                ++seen;
                                self->halt();
                            },
                            [](const char*, size_t) { return true; });
    // The handler needs the codec that is being constructed with it, so it goes through a pointer
    // set before the first decode.
    self = &halting;
    const std::string two = kFrame + kFrame;
    halting.decode(two.data(), two.size());
    EXPECT_EQ(seen, 1);
}

}  // namespace
