/*
 * Checks the control link's function heads, heartbeat and cut-message pieces against literal
 * bytes, in both directions. Messages go through the golden encode and decode helpers, while a
 * function head has its own DecodeHead, which answers with an offset instead of a yes or no. The
 * remaining cases try the edges: truncated heads, names beyond ASCII, and pieces whose stated or
 * held length exceeds the buffer.
 */
#include "service/protocol/control_link_messages.h"

#include "service/protocol/golden_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using golden::bytes;
using golden::decode;
using golden::encode;

namespace {

// A call of function 9 named "CallPstnNumber" (14 characters), followed by two arguments.
const std::string kCallHead = bytes("\x1F\0\0\0" "\x09\0\0\0" "CallPstnNumber\0");
// Kept apart from the head so that a test can append it and prove that decoding stops before it.
const std::string kCallArguments = bytes("\x07\0\0\0" "x\0");

// Piece 1 of 2 of cut message 7, carrying five bytes.
const std::string kPiece = bytes("\x24\0\0\0" "\xB8\x01\0\0" "\x07\0\0\0" "\x02" "\x01" "\x05\0" "hello");

// Copies the datagram into a heap block of exactly its size, so a memory checker can notice a read
// past the last byte. A std::string would hide a one-byte overrun behind its own terminator.
int32_t decode_head(SIPCCMsg_OCXFuncHead& head, const std::string& datagram)
{
    std::unique_ptr<char[]> exact(new char[datagram.size()]);
    std::memcpy(exact.get(), datagram.data(), datagram.size());
    return head.DecodeHead(exact.get(), static_cast<int32_t>(datagram.size()));
}

}  // namespace

TEST(OCXFuncHead, DecodeHeadReturnsWhereTheArgumentsBegin)
{
    SIPCCMsg_OCXFuncHead head;
    // 4 bytes of class, 4 of id and 15 of name with its NUL make 23, the offset of the first
    // argument.
    ASSERT_EQ(decode_head(head, kCallHead + kCallArguments), 23);
    EXPECT_EQ(head.msgClass, quorvex::Class_FuncCall);
    EXPECT_EQ(head.msgType, 9);
    EXPECT_EQ(head.name, "CallPstnNumber");

    // The cuts leave nothing, no name, part of the name, and the whole name without its NUL; even
    // the last must fail.
    for (size_t cut : {0u, 8u, 12u, 22u}) {
        SCOPED_TRACE(cut);
        SIPCCMsg_OCXFuncHead partial;
        EXPECT_EQ(decode_head(partial, kCallHead.substr(0, cut)), -1);
    }
}

TEST(OCXFuncHead, EncodesClassIdAndName)
{
    SIPCCMsg_OCXFuncHead call(quorvex::Class_FuncCall, 9);
    call.name = "CallPstnNumber";
    EXPECT_EQ(encode(call), kCallHead);
    golden::expect_stop_points<SIPCCMsg_OCXFuncHead>({kCallHead});

    const SIPCCMsg_OCXFuncHead event(quorvex::Class_FuncEvent, 5);
    EXPECT_EQ(encode(event), bytes("\x21\0\0\0" "\x05\0\0\0" "\0"));
    EXPECT_EQ(call.Dump(), "");
}

TEST(OCXFuncHead, NamesTravelAsUtf8)
{
    SIPCCMsg_OCXFuncHead answer(quorvex::Class_FuncReturn, 1);
    answer.name = "呼叫";
    const std::string wire = bytes("\x20\0\0\0" "\x01\0\0\0" "\xE5\x91\xBC\xE5\x8F\xAB\0");
    EXPECT_EQ(encode(answer), wire);

    SIPCCMsg_OCXFuncHead back;
    // 8 header bytes, 6 for the two characters and the NUL give 15.
    EXPECT_EQ(decode_head(back, wire), 15);
    EXPECT_EQ(back.name, "呼叫");
}

TEST(OCXHeartSend, PlatformHeartBeatLayoutUnderClass34)
{
    SIPCCMsg_OCXHeartSend beat;
    beat.theSender = SIPCCMsg_OCXHeartSend::kSender;
    const std::string wire = bytes("\x22\0\0\0" "\xA7\x01\0\0"          // class 34, type 423
                                   "\x12\0\0\0" "Quorvex heartbeat\0"   // theSender, 18 bytes
                                   "\0\0\0\0" "\0\0" "\0\0"             // SIP phone address and ports
                                   "\x01\0\0\0" "\x01\0\0\0"            // clientType, redundancyRate
                                   "\0\0\0\0");                         // no chat entries
    EXPECT_EQ(encode(beat), wire);
    // 8 header + 22 sender + 8 address and ports + 12 for the three last numbers = 50.
    EXPECT_EQ(beat.EncodedLength(), 50);
    EXPECT_EQ(beat.Dump(), "");

    SIPCCMsg_OCXHeartSend back;
    ASSERT_TRUE(decode(back, wire));
    EXPECT_EQ(back.theSender, "Quorvex heartbeat");
}

TEST(SubTrans, EncodesToItsBytesAndBack)
{
    SIPCCMsg_OCXService_SubTrans piece;
    piece.sequence = 7;
    piece.pieceCount = 2;
    piece.pieceIndex = 1;
    piece.payload = "hello";
    EXPECT_EQ(encode(piece), kPiece);
    EXPECT_EQ(piece.Dump(), "");
    golden::expect_stop_points<SIPCCMsg_OCXService_SubTrans>({kPiece});

    SIPCCMsg_OCXService_SubTrans back;
    ASSERT_TRUE(decode(back, kPiece));
    EXPECT_EQ(back.sequence, 7);
    EXPECT_EQ(back.pieceCount, 2);
    EXPECT_EQ(back.pieceIndex, 1);
    EXPECT_EQ(back.payload, "hello");
}

TEST(SubTrans, FullPieceCarriesItsLengthLittleEndian)
{
    SIPCCMsg_OCXService_SubTrans piece;
    piece.payload = std::string(800, 'a');
    const std::string out = encode(piece);
    // 16 bytes precede the payload: 8 header, 4 sequence, 1 count, 1 index and 2 length. The
    // length 800 is 0x0320, so offset 14 holds 20 03.
    ASSERT_EQ(out.size(), 816u);
    EXPECT_EQ(out.substr(14, 2), bytes("\x20\x03"));
}

TEST(SubTrans, LengthAboveTheBufferReadsAsAnEmptyPiece)
{
    SIPCCMsg_OCXService_SubTrans piece;
    piece.payload = "stale";
    // The length B0 04 reads as 1200, above the 1000-byte buffer. Decoding still succeeds and
    // keeps the index, but the old payload must go.
    ASSERT_TRUE(decode(piece, bytes("\x24\0\0\0" "\xB8\x01\0\0" "\x07\0\0\0" "\x02" "\x02" "\xB0\x04" "abc")));
    EXPECT_EQ(piece.payload, "");
    EXPECT_EQ(piece.pieceIndex, 2);

    SIPCCMsg_OCXService_SubTrans oversized;
    oversized.payload = std::string(1001, 'b');
    EXPECT_EQ(oversized.EncodedLength(), 16 + 1000) << "a piece never holds more than its buffer";
}
