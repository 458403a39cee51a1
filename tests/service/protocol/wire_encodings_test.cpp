/*
 * Checks the small encodings that message fields are built from, through their size, write and
 * read functions. encode and decode run one encoding over a buffer of its own, while decode_over
 * goes through the decoder and starts from a field that already has a value. A read that runs out
 * of bytes fails, the reader stays failed, and the field keeps its earlier value. The last tests
 * cover the conversion between UTF-8 in memory and GB18030 on the wire.
 */
#include "service/protocol/message_codec.h"
#include "service/protocol/wire_padded.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string>

using namespace quorvex::wire;

namespace {

template <class Enc>
std::string encode(const typename Enc::value_type& v)
{
    // size() fixes the buffer before write() runs, so an encoding has to count exactly what it
    // writes: length prefixes, NULs and text after conversion.
    std::string bytes(Enc::size(v), '\0');
    writer w(bytes.data(), bytes.size());
    Enc::write(w, v);
    EXPECT_EQ(w.room(), 0u) << "size() and write() disagree";
    return bytes;
}

template <class Enc>
typename Enc::value_type decode(const std::string& bytes, bool expect_ok = true)
{
    typename Enc::value_type v{};
    reader r(bytes.data(), bytes.size());
    // Bytes left over are not checked: "hi", a NUL and "x" read as "hi".
    EXPECT_EQ(Enc::read(r, v), expect_ok);
    return v;
}

// Takes ints because a value such as 0xFE does not fit a signed char and would be a narrowing
// error in a braced list.
std::string b(std::initializer_list<int> bytes)
{
    std::string s;
    for (int x : bytes) s.push_back(static_cast<char>(x));
    return s;
}

}  // namespace

TEST(WireEncodings, BytesOfEachEncoding)
{
    EXPECT_EQ(encode<int32_le>(-2), b({0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(encode<int32_net>(0x01020304), b({1, 2, 3, 4}));
    EXPECT_EQ(encode<uint32_le>(0x80000001u), b({1, 0, 0, 0x80}));
    EXPECT_EQ(encode<int16_le>(-2), b({0xFE, 0xFF}));
    EXPECT_EQ(encode<uint16_le>(0x1234), b({0x34, 0x12}));
    // port_net takes a value already in network order, port_host one in host order. Both write 1F
    // 90 for 8080, so mixing them up swaps the bytes.
    EXPECT_EQ(encode<port_net>(htons(8080)), b({0x1F, 0x90}));
    EXPECT_EQ(encode<port_host>(8080), b({0x1F, 0x90}));
    EXPECT_EQ(encode<float64>(1.0), b({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    EXPECT_EQ(encode<ipv4>(inet_addr("192.168.0.1")), b({192, 168, 0, 1}));
    EXPECT_EQ(encode<byte>(0xAB), b({0xAB}));
    EXPECT_EQ(encode<boolean>(true), b({1}));
    EXPECT_EQ(encode<boolean>(false), b({0}));
    EXPECT_EQ(encode<cstring>("ab"), b({'a', 'b', 0}));
    EXPECT_EQ(encode<cstring>(""), b({0}));
    EXPECT_EQ(encode<raw_block>(std::string("a\0b", 3)), b({3, 0, 0, 0, 'a', 0, 'b'}));
    EXPECT_EQ(encode<raw_block>(""), b({0, 0, 0, 0}));
    // The block forms differ in the NUL: text_in_block counts and writes it, except for an empty
    // text, which is a bare zero length; text_block leaves it out; raw_block adds nothing.
    EXPECT_EQ(encode<text_in_block>("ab"), b({3, 0, 0, 0, 'a', 'b', 0}));
    EXPECT_EQ(encode<text_in_block>(""), b({0, 0, 0, 0}));
    EXPECT_EQ(encode<text_block>("ab"), b({2, 0, 0, 0, 'a', 'b'}));
}

TEST(WireEncodings, ReadsBackWhatItWrites)
{
    EXPECT_EQ(decode<int32_le>(encode<int32_le>(-123456)), -123456);
    EXPECT_EQ(decode<int32_net>(encode<int32_net>(-7)), -7);
    EXPECT_EQ(decode<port_host>(b({0x1F, 0x90})), 8080);
    EXPECT_EQ(ntohs(decode<port_net>(b({0x1F, 0x90}))), 8080);
    EXPECT_DOUBLE_EQ(decode<float64>(encode<float64>(-2.5)), -2.5);
    EXPECT_EQ(decode<cstring>(b({'h', 'i', 0, 'x'})), "hi");
}

TEST(WireEncodings, BoolIsTrueOnlyForOne)
{
    EXPECT_TRUE(decode<boolean>(b({1})));
    // A 2 is no read error: the read succeeds and gives false.
    EXPECT_FALSE(decode<boolean>(b({2})));
    EXPECT_FALSE(decode<boolean>(b({0})));
}

TEST(WireEncodings, BlockCarryingTextStopsAtFirstNul)
{
    EXPECT_EQ(decode<text_in_block>(b({5, 0, 0, 0, 'a', 'b', 0, 'c', 'd'})), "ab");
    EXPECT_EQ(decode<text_in_block>(b({0, 0, 0, 0})), "");
    EXPECT_EQ(text_in_block::print("ab"), "ab");
    EXPECT_EQ(raw_block::print(std::string("ab\0cd", 5)), "ab");
}

TEST(WireEncodings, TextBlockKeepsItsFirst1023Bytes)
{
    const std::string long_text(2000, 'x');
    const std::string text = decode<text_block>(encode<text_block>(long_text));
    // The cut is silent: the read reports success although 977 of the 2000 bytes are gone.
    EXPECT_EQ(text, std::string(1023, 'x'));
}

TEST(WireEncodings, ReadsThatRunPastTheBytesFail)
{
    using read_fn = bool (*)(reader&);
    const read_fn read_int = [](reader& r) { int32_t v; return int32_le::read(r, v); };
    const read_fn read_string = [](reader& r) { std::string v; return cstring::read(r, v); };
    const read_fn read_block = [](reader& r) { std::string v; return raw_block::read(r, v); };
    struct cut_case {
        const char* what;
        std::string bytes;
        read_fn read;
    };
    const cut_case cases[] = {
        {"int32 of 3 bytes", b({1, 2, 3}), read_int},
        {"string without NUL", b({'a', 'b'}), read_string},
        {"block longer than the bytes", b({9, 0, 0, 0, 'a'}), read_block},
        {"negative block length", b({0xFF, 0xFF, 0xFF, 0xFF}), read_block},
        {"block length of 2 GB", b({0xFF, 0xFF, 0xFF, 0x7F, 'a'}), read_block},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.what);
        reader r(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(c.read(r));
        EXPECT_FALSE(r.ok());
        EXPECT_FALSE(c.read(r)) << "a failed reader stays failed";
    }
}

// Through the decoder, as a message reads it: the field holds an earlier value.
template <class Enc>
typename Enc::value_type decode_over(typename Enc::value_type held, const std::string& bytes)
{
    reader r(bytes.data(), bytes.size());
    decoder d(r);
    d(field<Enc>("f", held));
    return held;
}

TEST(WireEncodings, FailedReadLeavesTheFieldAsItWas)
{
    // Longer than the new texts, so any remainder of it would show after a shorter one is read.
    const std::string old_text = "an earlier text, longer than the new one";
    EXPECT_EQ(decode_over<cstring>(old_text, b({'a', 'b', 0})), "ab");
    EXPECT_EQ(decode_over<text_in_block>(old_text, b({2, 0, 0, 0, 'x', 0})), "x");

    EXPECT_EQ(decode_over<cstring>(old_text, b({'a', 'b'})), old_text);
    EXPECT_EQ(decode_over<text_in_block>(old_text, b({9, 0, 0, 0, 'x'})), old_text);
    EXPECT_EQ(decode_over<int32_le>(7, b({1, 2, 3})), 7);
    // The slot is two value bytes and two filler bytes. With one filler byte missing the field
    // stays 7 although the value 1 was complete. The extra parentheses keep the macro from
    // splitting at the comma in padded<uint16_le, 2>.
    EXPECT_EQ((decode_over<padded<uint16_le, 2>>(7, b({1, 0, 0}))), 7) << "value there, filler cut short";
    EXPECT_EQ((decode_over<padded<uint16_le, 2>>(7, b({1, 0, 0, 0}))), 1);
}

TEST(WireText, ANonAsciiByteIsSeenAtAnyPlaceInTextsOfAnyLength)
{
    // A check that looks at several bytes at once could miss a high byte at some offsets only, so
    // every place in every length is tried.
    for (size_t length = 1; length <= 24; ++length) {
        for (size_t at = 0; at < length; ++at) {
            SCOPED_TRACE(std::to_string(length) + " bytes, high byte at " + std::to_string(at));
            std::string text(length, 'a');
            text[at] = '\xFF';  // never valid UTF-8: converted, it becomes '?'
            std::string expected(length, 'a');
            expected[at] = '?';
            EXPECT_EQ(to_wire(text), expected);
        }
    }
}

TEST(WireText, ChineseTextTravelsAsGb18030)
{
    const std::string utf8 = "\xE5\x91\xBC\xE5\x8F\xAB";  // 呼叫
    const std::string gb = "\xBA\xF4\xBD\xD0";
    EXPECT_EQ(to_wire(utf8), gb);
    EXPECT_EQ(from_wire(gb.data(), gb.size()), utf8);

    const std::string wire = encode<cstring>(utf8);
    EXPECT_EQ(wire, gb + std::string(1, '\0'));
    EXPECT_EQ(decode<cstring>(wire), utf8);
    EXPECT_EQ(decode<text_in_block>(encode<text_in_block>(utf8)), utf8);
    // The size counts converted bytes: 4 for the length, 4 for the two characters and 1 for the
    // NUL, 9 in all. The UTF-8 text alone has 6.
    EXPECT_EQ(text_in_block::size(utf8), 4u + gb.size() + 1);
}

TEST(WireText, InvalidBytesBecomeQuestionMarks)
{
    // The literal is split because "\xFFb" would be read as one hex escape.
    const std::string bad_utf8 = "a\xFF" "b";
    EXPECT_EQ(to_wire(bad_utf8), "a?b");
}
