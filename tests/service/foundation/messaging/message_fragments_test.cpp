#include "service/foundation/messaging/message_fragments.h"

#include "service/foundation/public/log_capture.h"
#include "service/protocol/IPCCMsgExchanger.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

namespace {

using namespace quorvex;

const uint32_t kSender = inet_addr("127.0.0.1");
const uint16_t kPort = htons(5000);

std::string bytes_of(size_t length)
{
    std::string s(length, '\0');
    for (size_t i = 0; i < length; ++i) s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

std::string encoded(const SIPCCMsg_OCXService_SubTrans& piece)
{
    std::unique_ptr<char[]> out;
    int32_t length = 0;
    CIPCCMsgExchanger().Serialize(piece, out, length);
    return std::string(out.get(), static_cast<size_t>(length));
}

SIPCCMsg_OCXService_SubTrans piece(int32_t sequence, int count, int index, const std::string& payload)
{
    SIPCCMsg_OCXService_SubTrans p;
    p.sequence = sequence;
    p.pieceCount = static_cast<uint8_t>(count);
    p.pieceIndex = static_cast<uint8_t>(index);
    p.payload = payload;
    return p;
}

TEST(MessagePieces, LengthsAreCutIntoPiecesOfEightHundred)
{
    struct cut {
        int32_t length;
        std::vector<size_t> pieces;
    };
    const cut cases[] = {
        {799, {}},
        {800, {800, 0}},
        {801, {800, 1}},
        {1600, {800, 800, 0}},
        {2001, {800, 800, 401}},
    };
    for (const cut& c : cases) {
        const std::string message = bytes_of(static_cast<size_t>(c.length));
        if (c.pieces.empty()) {
            EXPECT_EQ(piece_count(c.length), 1);
            continue;
        }
        const std::vector<SIPCCMsg_OCXService_SubTrans> pieces = cut_message(message.data(), c.length);
        ASSERT_EQ(pieces.size(), c.pieces.size()) << c.length;
        std::string joined;
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].payload.size(), c.pieces[i]) << c.length << " piece " << i;
            EXPECT_EQ(pieces[i].pieceCount, pieces.size());
            EXPECT_EQ(pieces[i].pieceIndex, i + 1);
            EXPECT_EQ(pieces[i].sequence, pieces[0].sequence);
            EXPECT_EQ(encoded(pieces[i]).size(), 16 + c.pieces[i]);
            joined += pieces[i].payload;
        }
        EXPECT_EQ(joined, message);
    }
}

TEST(MessagePieces, EachCutMessageTakesTheNextSequenceNumber)
{
    const std::string message = bytes_of(900);
    const int32_t first = cut_message(message.data(), 900).front().sequence;
    EXPECT_EQ(cut_message(message.data(), 900).front().sequence, first + 1);
}

TEST(MessagePieces, MessageNeedingMorePiecesThanAByteCountsIsRefused)
{
    const std::string largest = bytes_of(kMaxPieces * kPieceSize - 1);
    EXPECT_EQ(cut_message(largest.data(), static_cast<int32_t>(largest.size())).size(), size_t(kMaxPieces));
    const std::string too_long = bytes_of(kMaxPieces * kPieceSize);
    EXPECT_TRUE(cut_message(too_long.data(), static_cast<int32_t>(too_long.size())).empty());
}

class PieceAssembler : public ::testing::Test {
protected:
    // True when the piece completed a message, which is then in whole.
    bool add(const SIPCCMsg_OCXService_SubTrans& p, uint16_t port = kPort)
    {
        const std::string bytes = encoded(p);
        std::unique_ptr<char[]> out;
        int32_t length = 0;
        if (!assembler.add(bytes.data(), static_cast<int32_t>(bytes.size()), kSender, port, out, length)) return false;
        whole.assign(out.get(), static_cast<size_t>(length));
        return true;
    }

    uint64_t now = 1000;
    piece_assembler assembler{[this] { return now; }, piece_limits{1000, 3}};
    std::string whole;
    log_capture log;
};

TEST_F(PieceAssembler, PiecesInAnyOrderMakeTheMessageOnce)
{
    const std::string message = bytes_of(1700);
    const std::vector<SIPCCMsg_OCXService_SubTrans> pieces = cut_message(message.data(), 1700);
    EXPECT_FALSE(add(pieces[2]));
    EXPECT_FALSE(add(pieces[0]));
    EXPECT_FALSE(add(pieces[0])) << "a repeated piece adds nothing";
    EXPECT_TRUE(add(pieces[1]));
    EXPECT_EQ(whole, message);
    EXPECT_EQ(assembler.open_sequences(), 0u);
}

TEST_F(PieceAssembler, SendersAreKeptApart)
{
    const std::string message = bytes_of(800);
    const std::vector<SIPCCMsg_OCXService_SubTrans> pieces = cut_message(message.data(), 800);
    EXPECT_FALSE(add(pieces[0], htons(1)));
    EXPECT_FALSE(add(pieces[1], htons(2)));
    EXPECT_TRUE(add(pieces[1], htons(1)));
    EXPECT_EQ(whole, message);
}

TEST_F(PieceAssembler, MalformedPiecesAreDropped)
{
    const SIPCCMsg_OCXService_SubTrans bad[] = {
        piece(7, 1, 1, "x"),                              // a message of one piece is never cut
        piece(7, 2, 0, "x"),                              // indexes start at 1
        piece(7, 2, 3, "x"),                              // beyond the count
        piece(7, 2, 1, std::string(kPieceSize + 1, 'x')),  // longer than a piece
    };
    for (const auto& p : bad) EXPECT_FALSE(add(p));
    EXPECT_EQ(assembler.open_sequences(), 0u);
    EXPECT_NE(log.lines().find("drop malformed message piece from 127.0.0.1:5000"), std::string::npos);

    const std::string truncated = encoded(piece(7, 2, 1, "abc")).substr(0, 17);
    std::unique_ptr<char[]> out;
    int32_t length = 0;
    EXPECT_FALSE(assembler.add(truncated.data(), static_cast<int32_t>(truncated.size()), kSender, kPort, out, length));

    // A payload length over 1000 decodes as an empty piece; it must not stand in for one.
    for (const std::string& follows : {std::string(), std::string(1001, 'x')}) {
        std::string overlong = encoded(piece(8, 2, 2, "")) + follows;
        overlong[14] = '\xE9';  // 1001
        overlong[15] = '\x03';
        EXPECT_FALSE(assembler.add(overlong.data(), static_cast<int32_t>(overlong.size()), kSender, kPort, out, length));
    }
    EXPECT_EQ(assembler.open_sequences(), 0u);
}

TEST_F(PieceAssembler, PiecesThatDisagreeOnTheirCountDropTheSequence)
{
    EXPECT_FALSE(add(piece(9, 3, 1, std::string(800, 'a'))));
    EXPECT_FALSE(add(piece(9, 2, 2, "b")));
    EXPECT_EQ(assembler.open_sequences(), 0u);
    EXPECT_NE(log.lines().find("drop incomplete message 9"), std::string::npos);
}

TEST_F(PieceAssembler, SequenceWhoseNextPieceIsLateIsDropped)
{
    EXPECT_FALSE(add(piece(11, 2, 1, std::string(800, 'a'))));
    now += 999;
    EXPECT_FALSE(add(piece(12, 2, 1, std::string(800, 'a'))));
    EXPECT_EQ(assembler.open_sequences(), 2u);
    now += 1;
    EXPECT_FALSE(add(piece(11, 2, 2, "")));
    EXPECT_NE(log.lines().find("drop incomplete message 11 from 127.0.0.1:5000, 1 of 2 pieces"), std::string::npos);
    EXPECT_EQ(assembler.open_sequences(), 2u) << "12 is still young; the late piece opened 11 anew";
}

TEST_F(PieceAssembler, OldestSequenceMakesRoomForANewOne)
{
    for (int32_t sequence = 1; sequence <= 4; ++sequence) {
        EXPECT_FALSE(add(piece(sequence, 2, 1, "a")));
        ++now;
    }
    EXPECT_EQ(assembler.open_sequences(), 3u);
    EXPECT_NE(log.lines().find("drop incomplete message 1 "), std::string::npos);
    EXPECT_FALSE(add(piece(1, 2, 2, "b"))) << "1 was dropped";
    EXPECT_TRUE(add(piece(4, 2, 2, "b")));
    EXPECT_EQ(whole, "ab");
}

}  // namespace
