/*
 * Checks the writer and reader of control-link frames, which hold a class, an id, a NUL-terminated
 * name and then the arguments. Arguments carry no type marks, so a reader has to ask for them in
 * the order they were written. Both sides report failure through ok() or a false result.
 */
#include "service/protocol/control_link_args.h"
#include "service/protocol/control_link_ids.h"
#include "service/protocol/msg_numbers.h"

#include <gtest/gtest.h>

#include <string>

using quorvex::link_frame_reader;
using quorvex::link_frame_writer;

namespace {

std::string bytes(const link_frame_writer& w) { return std::string(w.data(), static_cast<size_t>(w.size())); }

}  // namespace

// Hand-checked: head (class, id, name and NUL), then the arguments, little-endian, unpadded.
TEST(ControlLinkArgs, WriterBytes)
{
    // An empty name still costs its NUL: 4 + 4 + 1 = 9 bytes.
    EXPECT_EQ(bytes(link_frame_writer(quorvex::Class_FuncEvent, quorvex::eventidOnQueueSize, "")),
              std::string("\x21\0\0\0\x09\0\0\0\0", 9));

    // The login event: outcome, update flag, two zero bytes: 17 bytes.
    link_frame_writer login(quorvex::Class_FuncEvent, quorvex::eventidOnLogin, "");
    login.put_int32(1).put_int16(0).put_int16(0);
    EXPECT_EQ(bytes(login), std::string("\x21\0\0\0\x01\0\0\0\0" "\x01\0\0\0" "\0\0" "\0\0", 17));

    link_frame_writer call(quorvex::Class_FuncCall, quorvex::dispidActionSendDTMF, "F");
    // 0x1234 goes out as 34 12, and -2 as FE FF FF FF.
    call.put_int16(0x1234).put_byte(0xab).put_text("9").put_int32(-2);
    EXPECT_EQ(bytes(call), std::string("\x1f\0\0\0\x1d\0\0\0" "F\0" "\x34\x12" "\xab" "9\0" "\xfe\xff\xff\xff", 19));
}

// What does not fit into the 4096-byte datagram is refused, never written past the buffer.
TEST(ControlLinkArgs, WriterRefusesWhatDoesNotFit)
{
    link_frame_writer w(quorvex::Class_FuncReturn, 1, std::string(4000, 'n'));
    ASSERT_TRUE(w.ok());
    // The head takes 4 + 4 + 4001 = 4009 bytes, and this text with its NUL adds 87, filling the
    // 4096 exactly.
    w.put_text(std::string(86, 't'));
    EXPECT_TRUE(w.ok());
    EXPECT_EQ(w.size(), 4096);
    w.put_byte(1);
    EXPECT_FALSE(w.ok());
    // A refused argument leaves the size as it was.
    EXPECT_EQ(w.size(), 4096);

    EXPECT_FALSE(link_frame_writer(quorvex::Class_FuncReturn, 1, std::string(5000, 'n')).ok());
}

TEST(ControlLinkArgs, ReaderStopsAtTheEnd)
{
    link_frame_writer w(quorvex::Class_FuncCall, quorvex::dispidActionLogon2, "ActionLogon2");
    w.put_text("corp").put_int16(0x0101).put_int32(7);
    link_frame_reader r(w.data(), w.size());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.msg_class(), quorvex::Class_FuncCall);
    EXPECT_EQ(r.id(), quorvex::dispidActionLogon2);
    EXPECT_EQ(r.name(), "ActionLogon2");
    std::string text;
    int16_t h = 0;
    int32_t i = 0;
    ASSERT_TRUE(r.get_text(text) && r.get_int16(h) && r.get_int32(i));
    EXPECT_EQ(text, "corp");
    EXPECT_EQ(h, 0x0101);
    EXPECT_EQ(i, 7);
    EXPECT_FALSE(r.get_int32(i));
    EXPECT_FALSE(r.get_text(text));

    // A text without its NUL, an int cut short, a head cut short.
    const std::string unended("\x1f\0\0\0\x09\0\0\0\0abc", 12);
    link_frame_reader r2(unended.data(), static_cast<int32_t>(unended.size()));
    ASSERT_TRUE(r2.ok());
    EXPECT_FALSE(r2.get_text(text));
    uint8_t b = 0;
    // The failed text read has not used up the rest, so a byte can still be read, but too few
    // remain for an int.
    EXPECT_TRUE(r2.get_byte(b));
    EXPECT_FALSE(r2.get_int32(i));
    EXPECT_FALSE(link_frame_reader(unended.data(), 8).ok());
    // The literal's own NUL lies just past the 12 bytes given, so the reader must not count it.
    EXPECT_FALSE(link_frame_reader("\x1f\0\0\0\x09\0\0\0name", 12).ok());
}
