/*
 * Pins the message model down with the heart beat as its example, then the exchanger in front of
 * it. full_heart_beat() and the handwritten kHeartBeatBytes describe the same message, one as
 * fields and one as bytes, and most tests compare, cut or alter one of the two. Decode() is called
 * directly where the body's rules matter, while Serialize() and Deserialize() are used where class
 * and type decide whether a message is handled.
 */
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/heartbeat_messages.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string>

namespace {

std::string encode(const SIPCCMessage& m)
{
    std::unique_ptr<char[]> out;
    int32_t length = 0;
    CIPCCMsgExchanger().Serialize(m, out, length);
    return out ? std::string(out.get(), static_cast<size_t>(length)) : std::string();
}

// The address and ports are stored in network order, hence inet_addr and htons. clientType and
// redundancyRate differ from their default of 1 so that a missed or reset field can be noticed,
// and the second chatIdle entry has an empty text to cover a lone NUL.
SIPCCMsg_HeartBeat full_heart_beat()
{
    SIPCCMsg_HeartBeat m;
    m.theSender = "agent1";
    m.sipPhoneIP = inet_addr("10.0.0.7");
    m.sipPhoneRtpPort = htons(4000);
    m.sipPhoneRtcpPort = htons(4001);
    m.clientType = 2;
    m.redundancyRate = 3;
    m.chatIdle = {{"c1", 30}, {"", 5}};
    return m;
}

// The heart beat's bytes, written out by hand.
const std::string kHeartBeatBytes = std::string(
    "\x0A\0\0\0" "\x32\0\0\0"            // class 10, type 50
    "\x07\0\0\0" "agent1\0"              // theSender, a block carrying text
    "\x0A\0\0\x07" "\x0F\xA0" "\x0F\xA1"  // sipPhoneIP, RTP and RTCP ports
    "\x02\0\0\0" "\x03\0\0\0"            // clientType, redundancyRate
    "\0\0\0\x02"                         // two entries, count in network order
    "c1\0" "\0\0\0\x1E"                  // "c1", 30 s
    "\0" "\0\0\0\x05",                   // "", 5 s
    51);

}  // namespace

TEST(MessageModel, HeartBeatEncodesToItsBytes)
{
    const SIPCCMsg_HeartBeat m = full_heart_beat();
    // 32 is the fixed part: 8 for class and type, 4 for the block length, 8 for address and ports,
    // 8 for the two numbers and 4 for the entry count. Then come "agent1" with its NUL (7), "c1"
    // with its NUL and time (3 + 4), and the empty text with its time (1 + 4), 51 in all.
    EXPECT_EQ(m.EncodedLength(), 32 + 7 + 3 + 4 + 1 + 4);
    EXPECT_EQ(encode(m), kHeartBeatBytes);
}

TEST(MessageModel, EmptyTextsEncodeAsNulAndEmptyBlocks)
{
    SIPCCMsg_HeartBeat m;
    const std::string bytes = encode(m);
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(bytes.substr(8, 4), std::string(4, '\0'));  // the empty block: length 0, no bytes
}

// theSender is an optional, and the wire keeps its two empty forms apart: unset is a block of
// length 0, while an empty text is a block of length 1 holding just the NUL. Decoding must bring
// back the set but empty value.
TEST(MessageModel, AnEmptySenderIsALoneNulUnlikeNoSender)
{
    SIPCCMsg_HeartBeat m;
    m.theSender = "";
    const std::string bytes = encode(m);
    ASSERT_EQ(bytes.size(), 33u);
    EXPECT_EQ(bytes.substr(8, 5), std::string("\x01\0\0\0\0", 5));

    SIPCCMsg_HeartBeat back;
    ASSERT_TRUE(back.Decode(bytes.data(), static_cast<int32_t>(bytes.size())));
    EXPECT_EQ(back.theSender, std::optional<std::string>(""));
}

TEST(MessageModel, DecodeReadsBackEveryField)
{
    SIPCCMsg_HeartBeat m;
    ASSERT_TRUE(CIPCCMsgExchanger().Deserialize(kHeartBeatBytes.data(), static_cast<int32_t>(kHeartBeatBytes.size()), m));
    // Encoding again compares all the encoded fields at once; the checks below only make a failure
    // easier to read.
    EXPECT_EQ(encode(m), kHeartBeatBytes);
    EXPECT_EQ(m.theSender, "agent1");
    ASSERT_EQ(m.chatIdle.size(), 2u);
    EXPECT_EQ(m.chatIdle[0].idleTime, 30);
}

TEST(MessageModel, OptionalTailStopsAtEachStopPoint)
{
    struct cut_case {
        size_t length;
        int32_t clientType;
        int32_t redundancyRate;
        size_t entries;
    };
    // Cuts right after the mandatory block and after each optional group.
    const cut_case cases[] = {{19, 1, 1, 0}, {27, 1, 1, 0}, {31, 2, 1, 0}, {35, 2, 3, 0}, {48, 2, 3, 1}, {51, 2, 3, 2}};
    // The message is whole at 19, 27, 31 and 35 bytes, and fields beyond the cut keep their
    // defaults. A length of 48 ends inside the second entry's time (bytes 47 to 50): that entry is
    // dropped, the first is kept and decoding still succeeds.
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.length);
        SIPCCMsg_HeartBeat m;
        EXPECT_TRUE(m.Decode(kHeartBeatBytes.data(), static_cast<int32_t>(c.length)));
        EXPECT_EQ(m.theSender, "agent1");
        EXPECT_EQ(m.clientType, c.clientType);
        EXPECT_EQ(m.redundancyRate, c.redundancyRate);
        EXPECT_EQ(m.chatIdle.size(), c.entries);
    }
}

TEST(MessageModel, TruncatedFieldMakesTheMessageMalformed)
{
    // Each length ends within something already begun: 9 in the block length, 12 and 14 in the
    // sender's text, 22 in the address, 29 in clientType, 37 in the entry count. 44 ends within
    // the first entry, which fails the message, unlike a cut in the second.
    for (size_t length : {9u, 12u, 14u, 22u, 29u, 37u, 44u}) {
        SCOPED_TRACE(length);
        SIPCCMsg_HeartBeat m;
        const std::string cut = kHeartBeatBytes.substr(0, length);  // a copy of exactly this size for ASan
        std::unique_ptr<char[]> exact(new char[length]);
        std::memcpy(exact.get(), cut.data(), length);
        EXPECT_FALSE(m.Decode(exact.get(), static_cast<int32_t>(length)));
    }
}

TEST(MessageModel, OverlongLengthsAreRejectedWithoutReadingPastTheBytes)
{
    std::string bytes = kHeartBeatBytes;
    // The length is little-endian, so this makes it 127 while only 39 bytes follow it. The sender
    // must stay unset instead of holding part of the text.
    bytes[8] = '\x7F';  // block length far beyond the datagram
    SIPCCMsg_HeartBeat m;
    EXPECT_FALSE(m.Decode(bytes.data(), static_cast<int32_t>(bytes.size())));
    EXPECT_FALSE(m.theSender.has_value());

    // The count claims 2147483647 entries in network order, but the bytes hold just one of 7.
    // Decoding has to stop with the data and must not size anything by the count alone.
    std::string huge_count = kHeartBeatBytes.substr(0, 35) + std::string("\x7F\xFF\xFF\xFF", 4) + std::string("c1\0\0\0\0\x1E", 7);
    SIPCCMsg_HeartBeat n;
    EXPECT_TRUE(n.Decode(huge_count.data(), static_cast<int32_t>(huge_count.size())));
    EXPECT_EQ(n.chatIdle.size(), 1u) << "entries stop where the bytes do";
}

TEST(MessageModel, ReleaseBuffersEmptiesBlocksAndResetsDefaults)
{
    SIPCCMsg_HeartBeat m = full_heart_beat();
    // The message held 2 and 3 before the call, so finding 1 in both shows a reset to the
    // constructed defaults and not to zero.
    m.ReleaseBuffers();
    EXPECT_FALSE(m.theSender.has_value());
    EXPECT_EQ(m.clientType, 1);
    EXPECT_EQ(m.redundancyRate, 1);
}

TEST(MessageModel, DumpFollowsTheDeclaredOrderAndLabels)
{
    const SIPCCMsg_HeartBeat m = full_heart_beat();
    // The order differs from the wire: theSender is encoded first but printed after the ports.
    // Ports appear in host order, the clientType label contains a tab, and chatIdle is not
    // printed.
    EXPECT_EQ(m.Dump(),
              "SIPCCMsg_HeartBeat\n"
              "sipPhoneIP       = 10.0.0.7\n"
              "sipPhoneRtpPort  = 4000\n"
              "sipPhoneRtcpPort = 4001\n"
              "theSender        = agent1\n"
              "clientType\t     = 2\n"
              "redundancyRate   = 3");
}

TEST(Exchanger, ShortBufferChangesNothing)
{
    SIPCCMsg_HeartBeat m;
    // 99 differs from the class 10 in the bytes, so a header written before the length check would
    // show. Seven bytes is one short of class and type.
    m.msgClass = 99;
    EXPECT_FALSE(CIPCCMsgExchanger().Deserialize(kHeartBeatBytes.data(), 7, m));
    EXPECT_EQ(m.msgClass, 99);
    EXPECT_EQ(m.msgType, quorvex::Type_HeartBeat);
}

// Tries pairs on both sides of the accepted ranges: under class 20, types 208 and 215 pass while
// 207 and 216 do not. Both numbers count, since type 787 passes under class 55 and is declined
// under 56. The two directions have separate rules, as 3/37 decodes but does not encode.
TEST(Exchanger, DeclineTable)
{
    struct pair_case {
        int32_t msg_class;
        int32_t msg_type;
        bool encoded;
        bool decoded;
    };
    const pair_case cases[] = {
        {4, 50, false, false},   {5, 50, false, false},   {3, 36, true, true},     {3, 37, false, true},
        {20, 207, false, false}, {20, 208, true, true},   {20, 215, true, true},   {20, 216, false, false},
        {44, 507, false, false}, {44, 508, true, true},   {44, 513, true, true},   {55, 783, true, true},
        {55, 785, false, false}, {55, 787, true, true},   {56, 786, true, true},   {56, 787, false, false},
        {56, 788, true, true},   {10, 50, true, true},    {65, 1, true, true},
    };
    for (const pair_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.msg_class) + "/" + std::to_string(c.msg_type));
        SIPCCMsg_HeartBeat m = full_heart_beat();
        m.msgClass = c.msg_class;
        m.msgType = c.msg_type;

        // Start from a live buffer and a length of -1, so that a declined message must clear both
        // to null and 0 and cannot pass by leaving them alone.
        std::unique_ptr<char[]> out(new char[1]);
        int32_t length = -1;
        CIPCCMsgExchanger().Serialize(m, out, length);
        EXPECT_EQ(out != nullptr, c.encoded);
        EXPECT_EQ(length, c.encoded ? m.EncodedLength() : 0);

        std::string bytes = kHeartBeatBytes;
        SIPCCMsg_HeartBeat target;
        target.msgClass = c.msg_class;
        target.msgType = c.msg_type;
        // The bytes are the same in each row and say class 10, type 50. The outcome therefore
        // follows the pair set in the target beforehand, and a declined target keeps its sender
        // unset.
        EXPECT_EQ(CIPCCMsgExchanger().Deserialize(bytes.data(), static_cast<int32_t>(bytes.size()), target), c.decoded);
        EXPECT_EQ(target.sender(), c.decoded ? "agent1" : "");
    }
}

TEST(IntToString, DecimalLikePercentD)
{
    EXPECT_EQ(quorvex::int_to_string(0), "0");
    EXPECT_EQ(quorvex::int_to_string(-42), "-42");
    // The magnitude of INT32_MIN does not fit in an int32_t, so a conversion that negates the
    // value first would overflow.
    EXPECT_EQ(quorvex::int_to_string(INT32_MIN), "-2147483648");
}
