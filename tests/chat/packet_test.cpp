// The packets every thread of the chat library passes: exact bytes, the capacity rule and reads
// of cut packets.

#include "chat/ChatRecords.h"
#include "chat/Packet.h"

#include <gtest/gtest.h>

namespace parlone {
namespace {

// Fixes the byte layout of the chat packets and how writer and reader behave at their limits.
// Records are written and compared with bytes spelled out by hand, then read back field by field.
// Integers are big-endian, a string follows a two-byte count and a list a four-byte count, so a
// change to field order or width fails here first.
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    // Taking ints lets a case list 0xFF beside 'M' without narrowing errors, and push_back keeps
    // zero bytes that a C string would end at.
    for (int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

// One table row; the name is printed when its bytes differ.
struct PacketCase {
    const char* name;
    std::string packet;
    std::string expected;
};

TEST(Packet, RecordsHaveTheirExactBytes)
{
    ChatShowRecord show;
    show.show = 1;
    show.x = 500;
    show.y = 700;
    show.third = -1;
    ChatLoginRecord login;
    login.sdkAppId = 1400000001;
    login.accountType = "8001";
    login.appIdAt3rd = "1400000001";
    login.identifier = "1001";
    ChatApiRecord api;
    api.target = 0;
    api.kind = 6;
    api.identifier = "M_1";
    // The empty second item still takes its two count bytes, so the list reads 0,0,0,2 then
    // 0,1,'a' then 0,0.
    api.items = {"a", ""};
    api.history = true;
    api.label = "V";
    ChatImageRecord image;
    image.type = 3;
    image.height = 2;
    // 258 is 0x0102 and becomes 0,0,1,2, which shows the byte order; height is written before
    // width, against the usual habit.
    image.width = 258;
    image.size = 250;
    image.url = "u";
    image.downloaded = true;

    PacketWriter id;
    id.WriteInt32(1124);
    PacketWriter wide;
    // Two's complement over eight bytes: seven 0xFF and then 0xFE.
    wide.WriteInt64(-2);
    wide.WriteUInt16(0xABCD);

    const PacketCase cases[] = {
        {"request id", id.bytes(), Bytes({0x00, 0x00, 0x04, 0x64})},
        {"int64 and uint16", wide.bytes(), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xAB, 0xCD})},
        {"show", WriteShowRecord(show),
         Bytes({0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0x01, 0xF4, 0, 0, 0x02, 0xBC, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})},
        {"login", WriteLoginRecord(login),
         Bytes({0x53, 0x72, 0x4E, 0x01, 0, 4, '8', '0', '0', '1', 0, 10, '1', '4', '0', '0', '0', '0', '0', '0', '0', '1',
                0, 4, '1', '0', '0', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"chat api", WriteApiRecord(api),
         Bytes({0, 0, 0, 0, 0, 0, 0, 6, 0, 3, 'M', '_', '1', 0, 0, 0, 0, 0, 2, 0, 1, 'a', 0, 0, 1, 0, 0, 0, 1, 'V'})},
        {"image", WriteImageRecord(image),
         Bytes({0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 1, 2, 0, 0, 0, 0xFA, 0, 1, 'u', 0, 0, 1})},
    };
    for (const PacketCase& c : cases)
        EXPECT_EQ(c.packet, c.expected) << c.name;
}

TEST(Packet, RecordsReadBackWhatWasWritten)
{
    ChatApiRecord api;
    api.target = 1;
    api.kind = 2;
    api.identifier = "M_1002";
    api.time = "2026/1/2 3:4:5";
    // The explicit length keeps the leading zero byte, which the counted form must carry through.
    api.items = {"x", std::string("\0y", 2)};
    api.history = true;
    api.current = "M_1003";
    api.label = "VIP";
    const ChatApiRecord read = ReadApiRecord(WriteApiRecord(api));
    EXPECT_EQ(read.target, 1);
    EXPECT_EQ(read.kind, 2);
    EXPECT_EQ(read.identifier, api.identifier);
    EXPECT_EQ(read.time, api.time);
    EXPECT_EQ(read.items, api.items);
    EXPECT_TRUE(read.history);
    EXPECT_EQ(read.current, api.current);
    EXPECT_EQ(read.label, api.label);
}

TEST(Packet, CapacityTakesExactlyFullPacketsAndStringsNeedOneByteMore)
{
    PacketWriter full;
    // Each integer takes four bytes, so the loop fills the packet to its last byte and the next
    // single byte must fail.
    for (size_t i = 0; i < kPacketCapacity / 4; ++i)
        ASSERT_TRUE(full.WriteInt32(0));
    EXPECT_EQ(full.bytes().size(), kPacketCapacity);
    EXPECT_FALSE(full.WriteUInt8(1));
    EXPECT_EQ(full.status(), -1);
    // The error is the text of the failed condition itself, so rewording that condition changes
    // this value.
    EXPECT_EQ(full.error(), "buffer_.size() + (s) > max_capacity_");
    EXPECT_EQ(full.bytes().size(), kPacketCapacity);

    // After its count, a string of n bytes fits only with n + 1 bytes free.
    const std::string tight(kPacketCapacity - 2, 'a');
    PacketWriter noRoom;
    EXPECT_FALSE(noRoom.WriteString(tight));
    EXPECT_EQ(noRoom.bytes().size(), 2u);  // the count stays without its bytes
    PacketWriter room;
    EXPECT_TRUE(room.WriteString(tight.substr(1)));
    EXPECT_EQ(room.bytes().size(), kPacketCapacity - 1);
}

TEST(Packet, ReadsOfCutPacketsStopAtTheMissingField)
{
    PacketWriter writer;
    writer.WriteInt32(3);
    writer.WriteString("one");
    writer.WriteString("two");
    // The packet is 4 + 5 + 5 = 14 bytes, cut to 13, so "two" has its count but only two of its
    // three bytes.
    const std::string cut = writer.bytes().substr(0, writer.bytes().size() - 1);
    PacketReader reader(cut);
    std::vector<std::string> list;
    EXPECT_FALSE(reader.ReadStringList(list));
    EXPECT_EQ(list, std::vector<std::string>{"one"});
    EXPECT_EQ(reader.status(), -1);
    EXPECT_EQ(reader.error(), "size_ - offset_ < (s)");
    // The offset stays at 9, before the count of "two", although that count could be read: a
    // failed string read takes nothing.
    EXPECT_EQ(reader.offset(), 4u + 5u);

    // A record cut after its target is still routed by it, with defaults after.
    ChatApiRecord record;
    record.target = 4;
    record.kind = 7;
    record.identifier = "M_1";
    // Six bytes hold the whole target and only half of the kind, so the kind stays 0.
    const ChatApiRecord read = ReadApiRecord(WriteApiRecord(record).substr(0, 6));
    EXPECT_EQ(read.target, 4);
    EXPECT_EQ(read.kind, 0);
    EXPECT_TRUE(read.identifier.empty());
}

TEST(Packet, RecordTooLongForAPacketIsReportedNotCut)
{
    ChatApiRecord record;
    // The item alone is as long as a packet, so the fields around it cannot fit.
    record.items = {std::string(kPacketCapacity, 'x')};
    std::string packet;
    EXPECT_FALSE(WriteApiRecord(record, packet));
}

}  // namespace
}  // namespace parlone
